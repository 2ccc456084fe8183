// From the page's `send` through the worker to the session, and the answers back.
#include <gtest/gtest.h>

#include "control_fixture.hpp"

namespace activex_test {
namespace {

using kind = script_receiver::kind;

class ActiveXSendPath : public ActiveXFixture {};

TEST_F(ActiveXSendPath, TextsSentQuicklyAreAnsweredInOrderOnThePageThread) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  set_handler(control.get(), handler.get());
  page.run([&] {
    for (const std::string& text :
         {request("TOKEN_CMD_GET_SERVER_VERSION"),
          request("TOKEN_CMD_SET_INTERFACE_VERSION", R"(,"TOKEN_PARAM_VERSION":"1.0.3.2")"),
          request("TOKEN_CMD_GET_INTERFACE_VERSION")}) {
      bstr message(text);
      EXPECT_EQ(control->send(message.b), S_OK);
    }
  });
  ASSERT_TRUE(handler->received.wait_for(3));
  const auto texts = handler->received.texts();
  EXPECT_EQ(field(texts[0], "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_GET_SERVER_VERSION");
  EXPECT_EQ(field(texts[0], "TOKEN_PARAM_VERSION"), "3.1.0.0");
  EXPECT_EQ(field(texts[1], "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_SET_INTERFACE_VERSION");
  EXPECT_EQ(field(texts[2], "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_GET_INTERFACE_VERSION");
  EXPECT_EQ(field(texts[2], "TOKEN_PARAM_VERSION"), "1.0.3.2");
  page.run([&] {
    for (std::thread::id id : handler->threads) EXPECT_EQ(id, std::this_thread::get_id());
  });
}

// What the page's text becomes on its way to the session, seen in the command that the
// session's answer names (an unknown command without a pad is answered -5 with its name).
TEST_F(ActiveXSendPath, PageTextIsCutAtNulAndLosesLoneSurrogates) {
  struct sample {
    std::u16string text;
    std::string origin;
  };
  const std::u16string head = u"{\"TOKEN_TYPE\":\"TOKEN_TYPE_REQUEST\",\"TOKEN_CMD\":\"";
  const sample samples[] = {
      {head + u"CMD_ONE\"}" + std::u16string(1, u'\0') + u"{\"rest\":\"ignored", "CMD_ONE"},
      {head + u"CMD_" + std::u16string(1, char16_t(0xD800)) + u"TWO\"}", "CMD_TWO"},
      {head + u"CMD_\u00e4\U0001F58A\"}", "CMD_\xc3\xa4\xf0\x9f\x96\x8a"},
  };
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  set_handler(control.get(), handler.get());
  for (const sample& s : samples) {
    page.run([&] {
      bstr message(s.text);
      EXPECT_EQ(control->send(message.b), S_OK);
    });
  }
  ASSERT_TRUE(handler->received.wait_for(3));
  const auto texts = handler->received.texts();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(field(texts[i], "TOKEN_CMD_ORIGIN"), samples[i].origin);
    EXPECT_EQ(field(texts[i], "TOKEN_PARAM_RETURN_CODE"), "-5");
  }
}

// A null BSTR is an empty message, which the session cannot handle; the worker and the
// process-wide lock survive its exception and the next text is answered.
TEST_F(ActiveXSendPath, NullTextAndUnparsableTextLeaveTheWorkerRunning) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  set_handler(control.get(), handler.get());
  page.run([&] { EXPECT_EQ(control->send(nullptr), S_OK); });
  send(control.get(), "no json at all");
  send(control.get(), request("TOKEN_CMD_GET_SERVER_VERSION"));
  ASSERT_TRUE(handler->received.wait_for(3));
  const auto texts = handler->received.texts();
  EXPECT_EQ(field(texts[0], "TOKEN_CMD"), "TOKEN_CMD_INCORRECT_COMMAND");
  EXPECT_EQ(field(texts[1], "TOKEN_CMD"), "TOKEN_CMD_INCORRECT_COMMAND");
  EXPECT_EQ(field(texts[2], "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_GET_SERVER_VERSION");

  // Another control's requests still get the process-wide lock.
  auto other = make_control();
  auto other_handler = make_receiver(kind::function);
  set_handler(other.get(), other_handler.get());
  send(other.get(), request("TOKEN_CMD_GET_SERVER_VERSION"));
  ASSERT_TRUE(other_handler->received.wait_for(1));
}

// While the process-wide lock is taken, no control's request is handled; all are afterwards.
TEST_F(ActiveXSendPath, RequestsOfAllControlsWaitForTheProcessWideLock) {
  auto first = make_control();
  auto second = make_control();
  auto first_page = make_receiver(kind::function);
  auto second_page = make_receiver(kind::function);
  set_handler(first.get(), first_page.get());
  set_handler(second.get(), second_page.get());
  {
    std::lock_guard held(vt::CVTPadActiveXServer::js_to_pad_from_client_mutex_);
    // One text each: a second `send` would wait for the blocked batch, and the page with it.
    send(first.get(), request("TOKEN_CMD_GET_SERVER_VERSION"));
    send(second.get(), request("TOKEN_CMD_GET_INTERFACE_VERSION"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(first_page->received.size() + second_page->received.size(), 0u);
  }
  ASSERT_TRUE(first_page->received.wait_for(1));
  ASSERT_TRUE(second_page->received.wait_for(1));
}

TEST_F(ActiveXSendPath, DestroyingTheControlFinishesQueuedRequestsButDeliversNoMore) {
  auto handler = make_receiver(kind::function);
  vt::CVTPadActiveXServer* control = create();
  page.run([&] {
    EXPECT_EQ(control->put_onmessage(handler.get()), S_OK);
    bstr message(request("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"HID")"));
    EXPECT_EQ(control->send(message.b), S_OK);
    control->Release();  // the worker hands the text to the session before it ends
  });
  bool searched = false;
  for (const std::string& entry : vtpadsim::call_log()) searched |= entry.rfind("VTDeviceGetCount(", 0) == 0;
  EXPECT_TRUE(searched);
  page.run([] {});  // a turn of the loop: nothing is left to deliver
  EXPECT_EQ(handler->received.size(), 0u);
  std::lock_guard lock(vt::CVTPadActiveXServer::active_controls_mutex_);
  EXPECT_TRUE(vt::CVTPadActiveXServer::active_controls_.empty());
}

TEST_F(ActiveXSendPath, ControlsCreatedAndDestroyedWithoutRequestsEndCleanly) {
  for (int i = 0; i < 20; ++i) page.run([] {
      auto* control = new vt::CVTPadActiveXServer();
      control->AddRef();
      control->Release();
    });
  std::lock_guard lock(vt::CVTPadActiveXServer::active_controls_mutex_);
  EXPECT_TRUE(vt::CVTPadActiveXServer::active_controls_.empty());
}

// A handler may send; its request runs while the page waits, and its answer comes later.
TEST_F(ActiveXSendPath, HandlerThatSendsGetsItsAnswerInALaterDelivery) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  // Raw pointers: the call may still run while the test lets its references go.
  handler->also = [receiver = handler.get(), sender = control.get()](IDispatch*) {
    if (receiver->received.size() != 1) return;
    bstr message(request("TOKEN_CMD_GET_INTERFACE_VERSION"));
    EXPECT_EQ(sender->send(message.b), S_OK);
  };
  set_handler(control.get(), handler.get());
  send(control.get(), request("TOKEN_CMD_GET_SERVER_VERSION"));
  ASSERT_TRUE(handler->received.wait_for(2));
  EXPECT_EQ(field(handler->received.texts()[1], "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_GET_INTERFACE_VERSION");
}

// Scripts reach the control through IDispatch by name.
TEST_F(ActiveXSendPath, ScriptCallsSendAndSetsOnmessageByName) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  page.run([&] {
    char16_t send_name[] = u"Send", handler_name[] = u"ONMESSAGE", other_name[] = u"close";
    LPOLESTR names[] = {send_name, handler_name, other_name};
    DISPID ids[3] = {};
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 3, 0x400, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = handler.get();
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS put_params{&value, &put, 1, 1};
    EXPECT_EQ(control->Invoke(3, IID_NULL, 0x400, DISPATCH_PROPERTYPUT, &put_params, nullptr, nullptr, nullptr), S_OK);

    bstr message(request("TOKEN_CMD_GET_SERVER_VERSION"));
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = message.b;
    DISPPARAMS call{&text, nullptr, 1, 0};
    EXPECT_EQ(control->Invoke(1, IID_NULL, 0x400, DISPATCH_METHOD, &call, nullptr, nullptr, nullptr), S_OK);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    DISPPARAMS wrong{&number, nullptr, 1, 0};
    EXPECT_EQ(control->Invoke(1, IID_NULL, 0x400, DISPATCH_METHOD, &wrong, nullptr, nullptr, nullptr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(control->Invoke(3, IID_NULL, 0x400, DISPATCH_PROPERTYGET, &call, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
  });
  ASSERT_TRUE(handler->received.wait_for(1));
  EXPECT_EQ(field(handler->received.texts()[0], "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_GET_SERVER_VERSION");
}

}  // namespace
}  // namespace activex_test
