// What the session writes reaches the page's handler or sinks, on the page's thread, in order.
#include <gtest/gtest.h>

#include <thread>

#include "control_fixture.hpp"
#include "receiver_without_type_information.hpp"

namespace activex_test {
namespace {

using kind = script_receiver::kind;

// Every test here gets a fresh page, and a simulated pad set up by the fixture's SetUp.
class ActiveXDelivery : public ActiveXFixture {};

// Only the order within one writer is checked, since texts from different writers may interleave.
TEST_F(ActiveXDelivery, WritesFromManyThreadsKeepEachWritersOrder) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  set_handler(control.get(), handler.get());
  constexpr int writers = 3, each = 200;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < each; ++i) write(control.get(), std::to_string(w) + ":" + std::to_string(i));
    });
  for (auto& t : threads) t.join();
  // Waits for all 3 * 200 = 600 texts before looking at their order.
  ASSERT_TRUE(handler->received.wait_for(writers * each));
  std::vector<int> next(writers, 0);
  for (const std::string& text : handler->received.texts()) {
    // Each text is "writer:index", so next[w] is the index expected next from writer w; any
    // reordering within one writer fails here.
    const int w = std::stoi(text.substr(0, text.find(':')));
    EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[w]++);
  }
  // The recorded calling threads are compared inside page.run, so every delivery must have run on
  // the page's thread.
  page.run([&] {
    for (std::thread::id id : handler->threads) ASSERT_EQ(id, std::this_thread::get_id());
  });
}

TEST_F(ActiveXDelivery, FunctionIsCalledItselfAndObjectByItsOnmessageMember) {
  // A function receiver is expected to be invoked through DISPID 0, its default member, and a
  // handler object through its onmessage member's DISPID.
  const std::pair<kind, DISPID> cases[] = {{kind::function, 0}, {kind::handler_object, script_receiver::handler_member}};
  for (const auto& [k, member] : cases) {
    const DISPID dispid = member;  // clang 14 cannot capture a structured binding
    auto control = make_control();
    auto handler = make_receiver(k);
    set_handler(control.get(), handler.get());
    // The text begins with a two-byte UTF-8 character and must arrive byte for byte.
    write(control.get(), "\xc3\xa4 text");
    ASSERT_TRUE(handler->received.wait_for(1));
    EXPECT_EQ(handler->received.texts()[0], "\xc3\xa4 text");
    // Exactly one invocation is expected, through the DISPID given for this kind.
    page.run([&] { EXPECT_EQ(handler->dispids, std::vector<DISPID>{dispid}); });
  }
}

TEST_F(ActiveXDelivery, SinksReceiveOnlyWhileNoHandlerIsSet) {
  auto control = make_control();
  auto first = make_receiver(kind::sink);
  auto second = make_receiver(kind::sink);
  auto handler = make_receiver(kind::function);
  advise(control.get(), first.get());
  const DWORD second_cookie = advise(control.get(), second.get());

  write(control.get(), "to both sinks");
  ASSERT_TRUE(first->received.wait_for(1));
  ASSERT_TRUE(second->received.wait_for(1));

  set_handler(control.get(), handler.get());
  // The count after the first set is the baseline: setting the same handler again must neither
  // take a second reference nor give up the one held.
  const ULONG held = handler->references();
  set_handler(control.get(), handler.get());  // the same handler again changes nothing
  EXPECT_EQ(handler->references(), held);
  write(control.get(), "to the handler");
  ASSERT_TRUE(handler->received.wait_for(1));

  // Clearing the handler must release exactly the one reference the control took.
  set_handler(control.get(), nullptr);
  EXPECT_EQ(handler->references(), held - 1);
  page.run([&] {
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(control->FindConnectionPoint(DIID__IVTPadActiveXServerEvents, &point), S_OK);
    // A cookie can be unadvised once; the second try answers CONNECT_E_NOCONNECTION.
    EXPECT_EQ(point->Unadvise(second_cookie), S_OK);
    EXPECT_EQ(point->Unadvise(second_cookie), CONNECT_E_NOCONNECTION);
    point->Release();
  });
  write(control.get(), "to the first sink");
  ASSERT_TRUE(first->received.wait_for(2));
  // The first sink missed the text sent while the handler was set, the second sink was unadvised
  // before the last write, and the handler saw only its own text.
  EXPECT_EQ(first->received.texts(), (std::vector<std::string>{"to both sinks", "to the first sink"}));
  EXPECT_EQ(second->received.texts(), std::vector<std::string>{"to both sinks"});
  EXPECT_EQ(handler->received.texts(), std::vector<std::string>{"to the handler"});
  // Each event reaches a sink through DISPID 2.
  page.run([&] { EXPECT_EQ(first->dispids, (std::vector<DISPID>{2, 2})); });
}

// A page's script objects may come from any implementation, one without C++ type information
// among them: the control reaches a sink and a handler (set by late binding, as a script sets
// it) through their interfaces alone, and lets them go again.
TEST_F(ActiveXDelivery, ReceiversWithoutTypeInformationAreCalled) {
  auto control = make_control();
  recorder to_sink, to_handler;
  // These receivers are reached only through their COM interfaces; read_data takes the text out of
  // each event object.
  auto sink = NewReceiverWithoutTypeInformation([&](IDispatch* event) { to_sink.add(read_data(event)); });
  auto handler = NewReceiverWithoutTypeInformation([&](IDispatch* event) { to_handler.add(read_data(event)); });
  const DWORD cookie = advise(control.get(), sink.get());
  write(control.get(), "to the sink");
  ASSERT_TRUE(to_sink.wait_for(1));

  page.run([&] {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = handler.get();
    // Sets the handler as a script would: a put-by-reference on DISPID_VTPAD_ONMESSAGE with one
    // argument named DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    EXPECT_EQ(control->Invoke(DISPID_VTPAD_ONMESSAGE, IID_NULL, 0, DISPATCH_PROPERTYPUTREF, &params, nullptr,
                              nullptr, nullptr),
              S_OK);
  });
  write(control.get(), "to the handler");
  ASSERT_TRUE(to_handler.wait_for(1));
  EXPECT_EQ(to_sink.texts(), std::vector<std::string>{"to the sink"});
  EXPECT_EQ(to_handler.texts(), std::vector<std::string>{"to the handler"});

  set_handler(control.get(), nullptr);
  page.run([&] {
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(control->FindConnectionPoint(DIID__IVTPadActiveXServerEvents, &point), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point->Release();
  });
  // The control goes first; the receivers are then released on the page thread, where they were
  // used.
  control.reset();
  page.run([&] {
    sink.reset();
    handler.reset();
  });
}

TEST_F(ActiveXDelivery, MessagesWithoutReceiverAreLostAndFailingHandlersDoNotStopTheRest) {
  auto control = make_control();
  write(control.get(), "nobody listens");
  // The tick runs with no handler and no sink, so "nobody listens" is dropped; the handler set
  // afterwards must not receive it.
  page.run([&] { control->DispatchOnMessage(); });
  auto handler = make_receiver(kind::function);
  // Every call of this handler fails with E_FAIL; delivery must still go on to the next text.
  handler->answer = E_FAIL;
  set_handler(control.get(), handler.get());
  for (const char* text : {"one", "two", "three"}) write(control.get(), text);
  ASSERT_TRUE(handler->received.wait_for(3));
  EXPECT_EQ(handler->received.texts(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(ActiveXDelivery, TimerOfNoControlIsIgnored) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  write(control.get(), "kept for the control's own tick");
  page.run([&] {
    // Set in the same task, so no tick has run yet.
    EXPECT_EQ(control->put_onmessage(handler.get()), S_OK);
    // A timer id other than the control's own (its id plus 1000) must deliver nothing; the
    // control's own id then delivers the pending text.
    vt::CVTPadActiveXServer::pad_to_js_timer_callback(nullptr, WM_TIMER, control->pad_to_js_timer() + 1000, 0);
    EXPECT_EQ(handler->received.size(), 0u);
    vt::CVTPadActiveXServer::pad_to_js_timer_callback(nullptr, WM_TIMER, control->pad_to_js_timer(), 0);
    EXPECT_EQ(handler->received.size(), 1u);
  });
}

// The event object as a script sees it, also after the control has gone.
TEST_F(ActiveXDelivery, EventObjectHoldsTheNewestTextAndOutlivesTheControl) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  handler->also = [](IDispatch* event) {
    // Reading twice gives the same text, so reading does not consume it.
    EXPECT_EQ(read_data(event), read_data(event));
    char16_t upper[] = u"DATA", other[] = u"value";
    LPOLESTR names[] = {upper, other};
    DISPID ids[2] = {};
    // With two names, one unknown, the call answers DISP_E_UNKNOWNNAME. The upper-case DATA still
    // resolves to 1 and value gets DISPID_UNKNOWN.
    EXPECT_EQ(event->GetIDsOfNames(IID_NULL, names, 2, 0x400, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS assign{&value, &put, 1, 1};
    // A put on DISPID 1 is refused with DISP_E_BADPARAMCOUNT. DISPID 0 is no member, and a get
    // with a named argument gives DISP_E_NONAMEDARGS.
    EXPECT_EQ(event->Invoke(1, IID_NULL, 0x400, DISPATCH_PROPERTYPUT, &assign, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(event->Invoke(0, IID_NULL, 0x400, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(event->Invoke(1, IID_NULL, 0x400, DISPATCH_PROPERTYGET, &assign, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    void* other_interface = nullptr;
    EXPECT_EQ(event->QueryInterface(IID_IClassFactory, &other_interface), E_NOINTERFACE);
  };
  set_handler(control.get(), handler.get());
  write(control.get(), "first");
  ASSERT_TRUE(handler->received.wait_for(1));
  write(control.get(), "second");
  ASSERT_TRUE(handler->received.wait_for(2));
  // The event the handler kept reads "second", the newest text.
  page.run([&] { EXPECT_EQ(read_data(handler->kept_event), "second"); });
  control.reset();
  // After the control is released, the kept event still answers with that text.
  page.run([&] { EXPECT_EQ(read_data(handler->kept_event), "second"); });
}

// A handler that lets the page's last reference go: the control lives to the end of the tick.
TEST_F(ActiveXDelivery, HandlerThatDropsTheControlDuringATick) {
  // A raw pointer holding the page's only reference, so the handler can release it in the middle
  // of a tick.
  vt::CVTPadActiveXServer* control = create();
  auto handler = make_receiver(kind::function);
  handler->also = [&](IDispatch*) {
    // The first call drops that reference; std::exchange nulls control, so later calls in the same
    // tick do nothing.
    if (control != nullptr) std::exchange(control, nullptr)->Release();
  };
  page.run([&] {
    EXPECT_EQ(control->put_onmessage(handler.get()), S_OK);
    // All three writes are queued within one page task, before any tick can run.
    for (const char* text : {"a", "b", "c"}) write(control, text);
  });
  ASSERT_TRUE(handler->received.wait_for(1));
  // An empty task lets the pending tick finish on the page thread before the checks.
  page.run([] {});
  EXPECT_EQ(control, nullptr);
  // Once the control has gone, no control may remain in the static list guarded by its mutex.
  std::lock_guard lock(vt::CVTPadActiveXServer::active_controls_mutex_);
  EXPECT_TRUE(vt::CVTPadActiveXServer::active_controls_.empty());
}

TEST_F(ActiveXDelivery, EnumeratorsListTheConnectionPointAndTheSinksConnectedWhenMade) {
  auto control = make_control();
  auto first = make_receiver(kind::sink);
  auto second = make_receiver(kind::sink);
  auto later = make_receiver(kind::sink);
  const DWORD first_cookie = advise(control.get(), first.get());
  const DWORD second_cookie = advise(control.get(), second.get());
  page.run([&] {
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(control->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* found[2] = {};
    ULONG fetched = 7;
    // With a single connection point, asking for two gives S_FALSE. fetched starts at 7 to show
    // that it is overwritten with 1.
    EXPECT_EQ(points->Next(2, found, &fetched), S_FALSE);  // there is one
    ASSERT_EQ(fetched, 1u);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(control->FindConnectionPoint(DIID__IVTPadActiveXServerEvents, &point), S_OK);
    EXPECT_EQ(found[0], point);
    found[0]->Release();
    EXPECT_EQ(points->Next(1, found, nullptr), S_FALSE);
    EXPECT_EQ(points->Reset(), S_OK);
    // Skipping past the single entry gives S_FALSE.
    EXPECT_EQ(points->Skip(2), S_FALSE);
    points->Release();

    IEnumConnections* connections = nullptr;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    EXPECT_EQ(point->Unadvise(second_cookie), S_OK);  // the enumerator keeps what it was made with
    DWORD later_cookie = 0;
    ASSERT_EQ(point->Advise(later.get(), &later_cookie), S_OK);
    // Skip moves the original past the first connection before cloning, so the clone starts at the
    // second.
    EXPECT_EQ(connections->Skip(1), S_OK);
    IEnumConnections* clone = nullptr;
    ASSERT_EQ(connections->Clone(&clone), S_OK);
    EXPECT_EQ(connections->Reset(), S_OK);
    CONNECTDATA data[3] = {};
    // Asking for more than one element without a place for the fetched count is E_POINTER.
    EXPECT_EQ(connections->Next(3, data, nullptr), E_POINTER);  // no way to say how many came
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, first_cookie);
    EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(first.get()));
    EXPECT_EQ(data[1].dwCookie, second_cookie);
    EXPECT_EQ(data[1].pUnk, static_cast<IUnknown*>(second.get()));
    // Each CONNECTDATA handed out carries a reference on its sink, which the caller releases.
    for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
    // The clone goes on from where its original stood.
    EXPECT_EQ(clone->Next(1, data, nullptr), S_OK);
    EXPECT_EQ(data[0].dwCookie, second_cookie);
    data[0].pUnk->Release();
    const ULONG held = second->references();
    connections->Release();
    clone->Release();
    // Each enumerator keeps its own reference on the sinks it lists, even one unadvised since, and
    // gives it up when released.
    EXPECT_EQ(second->references(), held - 2);  // the two enumerators' own references
    point->Release();
  });
}

TEST_F(ActiveXDelivery, SafetyErrorInfoAndConnectionAnswers) {
  auto control = make_control();
  auto not_a_sink = make_receiver(kind::function);
  page.run([&] {
    // Clearing the options answers S_OK, yet every interface below still reports mask 3 both
    // supported and enabled.
    EXPECT_EQ(control->SetInterfaceSafetyOptions(IID_IDispatch, 3, 0), S_OK);
    for (const IID* iid : {&IID_IDispatch, &IID_IUnknown, &IID_IVTPadActiveXServer}) {
      DWORD supported = 0, enabled = 0;
      EXPECT_EQ(control->GetInterfaceSafetyOptions(*iid, &supported, &enabled), S_OK);
      EXPECT_EQ(supported, 3u);
      EXPECT_EQ(enabled, 3u);
    }
    EXPECT_EQ(control->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(control->InterfaceSupportsErrorInfo(IID_IVTPadActiveXServer), S_OK);
    // Only the control's own interface reports error info support.
    EXPECT_EQ(control->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    IConnectionPoint* point = nullptr;
    EXPECT_EQ(control->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(control->FindConnectionPoint(DIID__IVTPadActiveXServerEvents, &point), S_OK);
    DWORD cookie = 0;
    // A function receiver is no event sink, so Advise refuses it.
    EXPECT_EQ(point->Advise(not_a_sink.get(), &cookie), CONNECT_E_CANNOTCONNECT);
    // Cookie 0 names no connection.
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(iid == DIID__IVTPadActiveXServerEvents);
    point->Release();

    // Each interface the control exposes must answer QueryInterface; each answer's reference is
    // released at once.
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IVTPadActiveXServer, &IID_ISupportErrorInfo,
                           &IID_IConnectionPointContainer, &IID_IObjectSafety}) {
      IUnknown* answer = nullptr;
      EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK);
      answer->Release();
    }
  });
}

}  // namespace
}  // namespace activex_test
