// Pages that drive the simulated pad through controls: answers and pad events on the page, and
// one pad for the whole process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "control_fixture.hpp"

namespace activex_test {
namespace {

using kind = script_receiver::kind;

// Adds request builders and a blocking ask to the shared control fixture.
class ActiveXPadRoad : public ActiveXFixture {
 protected:
  // Sends and waits for the answer to it, the receiver's newest text.
  std::string ask(vt::CVTPadActiveXServer* control, script_receiver* receiver, const std::string& text) {
    // The count is taken before sending, so an answer that lands before wait_for starts still
    // counts toward before + 1.
    const std::size_t before = receiver->received.size();
    send(control, text);
    EXPECT_TRUE(receiver->received.wait_for(before + 1));
    return receiver->received.texts().back();
  }
  static std::string open(const std::string& index = "0") {
    // The index is spliced in as raw JSON after the command, so it must need no escaping.
    return request("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":")" + index + "\"");
  }
  static std::string search() { return request("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"HID")"); }
};

TEST_F(ActiveXPadRoad, PenPointsAndTheUnplugReachThePageInOrder) {
  auto control = make_control();
  auto sink = make_receiver(kind::sink);
  // The sink is connected through the control's source interface, not as an onmessage handler.
  advise(control.get(), sink.get());
  EXPECT_EQ(field(ask(control.get(), sink.get(), search()), "TOKEN_PARAM_RETURN_CODE"), "0");
  EXPECT_EQ(field(ask(control.get(), sink.get(), open()), "TOKEN_PARAM_RETURN_CODE"), "0");
  const std::string started =
      ask(control.get(), sink.get(), request("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_FIELD_NAME":"Sig")"));
  EXPECT_EQ(field(started, "TOKEN_PARAM_RETURN_CODE"), "0");

  const std::size_t before = sink->received.size();
  // Only the last point has zero pressure. The expected flags are therefore "1", "1", "1", "0".
  const vtpadsim_pen_point pen[] = {{100, 200, 500, 0}, {150, 230, 600, 5}, {200, 260, 700, 10}, {250, 250, 0, 15}};
  ASSERT_EQ(vtpadsim_inject_pen(pen, 4), 0);
  ASSERT_EQ(vtpadsim_disconnect(0), 0);
  // Four points plus the unplug make five texts, counted from before the injection and expected in
  // injection order.
  ASSERT_TRUE(sink->received.wait_for(before + 5));
  const auto texts = sink->received.texts();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(field(texts[before + i], "TOKEN_TYPE"), "TOKEN_TYPE_SEND");
    EXPECT_EQ(field(texts[before + i], "TOKEN_CMD"), "TOKEN_CMD_SIGNATURE_POINT");
    EXPECT_EQ(field(texts[before + i], "TOKEN_PARAM_POINT.p"), pen[i].pressure > 0 ? "1" : "0");
  }
  EXPECT_EQ(field(texts[before + 4], "TOKEN_CMD"), "TOKEN_CMD_DISCONNECT");
  // With the pad unplugged, a new signature start is answered -5.
  EXPECT_EQ(field(ask(control.get(), sink.get(), request("TOKEN_CMD_SIGNATURE_START")), "TOKEN_PARAM_RETURN_CODE"),
            "-5");
}

TEST_F(ActiveXPadRoad, OnePadPerProcessUntilItsControlGoes) {
  auto holder = make_control();
  auto holder_page = make_receiver(kind::function);
  set_handler(holder.get(), holder_page.get());
  auto other = make_control();
  auto other_page = make_receiver(kind::function);
  set_handler(other.get(), other_page.get());

  // Only the holder's open is checked; its search result is not.
  ask(holder.get(), holder_page.get(), search());
  ASSERT_EQ(field(ask(holder.get(), holder_page.get(), open()), "TOKEN_PARAM_RETURN_CODE"), "0");
  // While holder has the pad open, the other control's search is answered -6. A request that needs
  // no pad is still answered.
  EXPECT_EQ(field(ask(other.get(), other_page.get(), search()), "TOKEN_PARAM_RETURN_CODE"), "-6");
  EXPECT_EQ(field(ask(other.get(), other_page.get(), request("TOKEN_CMD_GET_SERVER_VERSION")), "TOKEN_PARAM_VERSION"),
            "3.1.0.0");

  holder.reset();  // its session closes the pad and frees the slot
  EXPECT_EQ(field(ask(other.get(), other_page.get(), search()), "TOKEN_PARAM_RETURN_CODE"), "0");
  EXPECT_EQ(field(ask(other.get(), other_page.get(), open()), "TOKEN_PARAM_RETURN_CODE"), "0");
}

// The pad library keeps writing while the page lets the control go: the session closes the pad
// and nothing reaches a control that is gone.
TEST_F(ActiveXPadRoad, ControlGoesWhilePenPointsFlow) {
  auto control = make_control();
  auto handler = make_receiver(kind::function);
  set_handler(control.get(), handler.get());
  ask(control.get(), handler.get(), search());
  ASSERT_EQ(field(ask(control.get(), handler.get(), open()), "TOKEN_PARAM_RETURN_CODE"), "0");
  ASSERT_EQ(field(ask(control.get(), handler.get(), request("TOKEN_CMD_SIGNATURE_START")), "TOKEN_PARAM_RETURN_CODE"),
            "0");
  std::atomic<bool> stop{false};
  // t grows by 4 per point, so x cycles through 100 to 396 until stop is set.
  std::thread signer([&] {
    for (int t = 0; !stop; t += 4) {
      const vtpadsim_pen_point pen[] = {{100.0 + t % 300, 200, 500, t}};
      vtpadsim_inject_pen(pen, 1);
      std::this_thread::yield();
    }
  });
  // Ten delivered points show the flow is running before the control is released mid-stream.
  ASSERT_TRUE(handler->received.wait_for(10));
  control.reset();
  stop = true;
  signer.join();
  // Lets the simulator's pending events finish, waiting at most 5000, before the delivered count
  // is taken.
  vtpadsim_wait_events(5000);
  const std::size_t delivered = handler->received.size();
  // One turn of the page loop would deliver anything still queued, so an unchanged count shows
  // nothing reached the released control.
  page.run([] {});
  EXPECT_EQ(handler->received.size(), delivered);
  // A null session pointer shows that releasing the control closed the pad.
  EXPECT_EQ(theApp.session_with_opened_device_.load(), nullptr);
}

// Pages of two controls send at once; every request of each is answered to its own page.
TEST_F(ActiveXPadRoad, TwoControlsSendingAtOnceEachGetTheirOwnAnswers) {
  auto first = make_control();
  auto second = make_control();
  auto first_page = make_receiver(kind::function);
  auto second_page = make_receiver(kind::function);
  set_handler(first.get(), first_page.get());
  set_handler(second.get(), second_page.get());
  constexpr int requests = 50;
  // All 100 sends interleave inside one page turn. Each answer's origin must still name its own
  // control's command.
  page.run([&] {
    for (int i = 0; i < requests; ++i) {
      bstr a(request("TOKEN_CMD_GET_SERVER_VERSION"));
      bstr b(request("TOKEN_CMD_GET_INTERFACE_VERSION"));
      EXPECT_EQ(first->send(a.b), S_OK);
      EXPECT_EQ(second->send(b.b), S_OK);
    }
  });
  ASSERT_TRUE(first_page->received.wait_for(requests));
  ASSERT_TRUE(second_page->received.wait_for(requests));
  for (const std::string& text : first_page->received.texts())
    EXPECT_EQ(field(text, "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_GET_SERVER_VERSION");
  for (const std::string& text : second_page->received.texts())
    EXPECT_EQ(field(text, "TOKEN_CMD_ORIGIN"), "TOKEN_CMD_GET_INTERFACE_VERSION");
}

}  // namespace
}  // namespace activex_test
