// A pad event on another thread and the removal of the pad.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "pads/pad_events.hpp"
#include "session/pad_event_gate.hpp"
#include "session_fixture.hpp"

namespace {

using namespace vtpad_test;
using websocket::applications::vtpadserver::pad_event_gate;

TEST(CorePadEvents, DestroyPadsWaitsForAnEventRunningElsewhere) {
  session_host host;
  auto s = host.make();
  int destroyed = 0;
  s->open_fake_pad(&destroyed);

  std::promise<void> inside;
  std::promise<void> release;
  std::thread event([&] {
    pad_event_gate::invocation running;
    ASSERT_TRUE(running);
    inside.set_value();
    release.get_future().wait();
    // Still alive: the removal waits for this invocation.
    EXPECT_EQ(destroyed, 0);
    EXPECT_NE(s->current_pad(), nullptr);
  });
  inside.get_future().wait();

  std::atomic<bool> removed{false};
  std::thread closing([&] {
    s->destroy_pads(0);
    removed = true;
  });
  // The removal cannot finish while the event runs; let the event end, then it does.
  EXPECT_FALSE(removed.load());
  release.set_value();
  event.join();
  closing.join();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(host.slot.load(), nullptr);
}

TEST(CorePadEvents, ADisconnectionDuringARequestLeavesTheDeletionToTheRequest) {
  session_host host;
  auto s = host.make();
  int destroyed = 0;
  fake_pad* pad = s->open_fake_pad(&destroyed);
  int destroyed_while_in_use = -1;
  pad->on_request = [&] {
    // The driver reports the disconnection while the request thread is inside the pad.
    std::thread event([&] {
      pad_event_gate::invocation running;
      s->destroy_pads(0);
    });
    event.join();
    destroyed_while_in_use = destroyed;
  };
  ASSERT_TRUE(deliver(*s, request("TOKEN_CMD_NO_PART_KNOWS")));
  EXPECT_EQ(destroyed_while_in_use, 0);
  EXPECT_EQ(host.server.count(), 1u);  // the request still got its reply
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(s->current_pad(), nullptr);
  EXPECT_EQ(host.slot.load(), nullptr);
  host.server.clear();
  deliver(*s, request("TOKEN_CMD_SIGNATURE_START"));
  EXPECT_EQ(host.server.last().get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"-5");
}

TEST(CorePadEvents, RemovingThePadClearsTheEventRecord) {
  session_host host;
  auto s = host.make();
  s->open_fake_pad();
  auto& record = websocket::applications::vtpadserver::last_pad_event();
  record.type_ = 4;
  record.x_ = 5;
  s->destroy_pads(0);
  EXPECT_EQ(record.type_, 0u);
  EXPECT_EQ(record.x_, 0);
  EXPECT_EQ(record.pad_, nullptr);
}

TEST(CorePadEvents, EventsArrivingWhileThePadIsRemovedAreTurnedAway) {
  pad_event_gate gate;
  gate.close();
  std::thread late([&] { EXPECT_FALSE(gate.enter()); });
  late.join();
  gate.reopen();
  EXPECT_TRUE(gate.enter());
  gate.leave();
}

TEST(CorePadEvents, ADisconnectionRemovesItsOwnPadFromInsideTheEvent) {
  session_host host;
  auto s = host.make();
  int destroyed = 0;
  s->open_fake_pad(&destroyed);
  std::thread event([&] {
    pad_event_gate::invocation running;
    ASSERT_TRUE(running);
    s->send_frame(vtpad_test::text_frame("{}"));
    s->destroy_pads(0);  // must not wait for itself
  });
  event.join();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(host.slot.load(), nullptr);
  EXPECT_EQ(host.server.count(), 1u);
}

TEST(CorePadEvents, InvocationsAreSerialised) {
  pad_event_gate gate;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        pad_event_gate::invocation inv(gate);
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --running;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
