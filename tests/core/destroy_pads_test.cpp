// A pad event on another thread and the removal of the pad.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "pads/pad_events.hpp"
#include "session/pad_event_gate.hpp"
#include "session_fixture.hpp"

namespace {

using namespace vtpad_test;
using websocket::applications::vtpadserver::pad_event_gate;

// A pad event that runs on a thread of its own until released; `at_release` runs inside it then.
class event_elsewhere {
 public:
  explicit event_elsewhere(const void* pad, std::function<void()> at_release = {})
      : thread_([this, pad, at_release] {
          pad_event_gate::invocation running(pad);
          EXPECT_TRUE(static_cast<bool>(running));
          inside_.set_value();
          release_.get_future().wait();
          if (at_release) at_release();
        }) {
    inside_.get_future().wait();
  }
  ~event_elsewhere() {
    if (thread_.joinable()) release();
  }
  event_elsewhere(const event_elsewhere&) = delete;
  event_elsewhere& operator=(const event_elsewhere&) = delete;
  void release() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> inside_;
  std::promise<void> release_;
  std::thread thread_;
};

TEST(CorePadEvents, DestroyPadsWaitsForAnEventRunningElsewhere) {
  session_host host;
  auto s = host.make();
  int destroyed = 0;
  const fake_pad* pad = s->open_fake_pad(&destroyed);

  event_elsewhere event(pad, [&] {
    // Still alive: the removal waits for this invocation.
    EXPECT_EQ(destroyed, 0);
    EXPECT_NE(s->current_pad(), nullptr);
  });

  std::atomic<bool> removed{false};
  std::thread closing([&] {
    s->destroy_pads(0);
    removed = true;
  });
  // A later event for the pad is turned away once the removal has begun; from then on a
  // removal that did not wait would be done at once.
  std::thread probe([&] { EXPECT_FALSE(pad_event_gate::process().enter(pad)); });
  probe.join();
  for (int i = 0; i < 20 && !removed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(removed.load());
  event.release();
  closing.join();
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(host.slot.load(), nullptr);
}

TEST(CorePadEvents, ASessionWithoutAPadLeavesTheHoldersEventsAlone) {
  session_host host;
  auto holder = host.make();
  const fake_pad* pad = holder->open_fake_pad();
  auto passer_by = host.make();

  event_elsewhere event(pad);
  // Ending a connection that holds no pad neither waits for the holder's event...
  auto ended = std::async(std::launch::async, [&] {
    passer_by->destroy_pads(-1);
    passer_by->destroy_pads(-1);
  });
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  event.release();
  ended.wait();
  // ...nor turns the holder's next event away.
  std::thread next([&] {
    pad_event_gate::invocation running(pad);
    EXPECT_TRUE(static_cast<bool>(running));
  });
  next.join();
  EXPECT_EQ(holder->current_pad(), pad);
  holder->destroy_pads(0);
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
      pad_event_gate::invocation running(pad);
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

TEST(CorePadEvents, TheEndOfASessionWaitsForTheDisconnectionThatRemovedItsPad) {
  session_host host;
  auto s = host.make();
  const fake_pad* pad = s->open_fake_pad();
  std::promise<void> removed;
  std::promise<void> release;
  std::thread event([&] {
    pad_event_gate::invocation running(pad);
    running.serve(s.get());
    s->destroy_pads(0);  // the disconnection removes its own pad...
    removed.set_value();
    release.get_future().wait();
    s->send_frame(vtpad_test::text_frame("{}"));  // ...and then tells the page
  });
  removed.get_future().wait();
  auto ended = std::async(std::launch::async, [&] { s->destroy_pads(-1); });
  EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  event.join();
  ended.wait();
  EXPECT_EQ(host.server.count(), 1u);
}

TEST(CorePadEvents, OnlyTheRemovalOfItsOwnPadTurnsAnEventAway) {
  pad_event_gate gate;
  int removed_pad = 0, live_pad = 0;
  gate.close(&removed_pad);
  std::thread late([&] { EXPECT_FALSE(gate.enter(&removed_pad)); });
  late.join();
  // An event for another pad waits for the removal and is then delivered.
  std::atomic<bool> delivered{false};
  std::thread other([&] {
    ASSERT_TRUE(gate.enter(&live_pad));
    delivered = true;
    gate.leave();
  });
  for (int i = 0; i < 20 && !delivered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(delivered.load());
  gate.reopen(&removed_pad);
  other.join();
  EXPECT_TRUE(delivered.load());
  EXPECT_TRUE(gate.enter(&removed_pad));
  gate.leave();
}

TEST(CorePadEvents, AClosingWithoutAPadTurnsNoEventAway) {
  pad_event_gate gate;
  int live_pad = 0;
  gate.close(nullptr);
  std::atomic<bool> delivered{false};
  std::thread waiting([&] {
    delivered = gate.enter(&live_pad);
    if (delivered) gate.leave();
  });
  for (int i = 0; i < 20 && !delivered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(delivered.load());
  gate.reopen(nullptr);
  waiting.join();
  EXPECT_TRUE(delivered.load());
}

TEST(CorePadEvents, ADisconnectionRemovesItsOwnPadFromInsideTheEvent) {
  session_host host;
  auto s = host.make();
  int destroyed = 0;
  const fake_pad* pad = s->open_fake_pad(&destroyed);
  std::thread event([&] {
    pad_event_gate::invocation running(pad);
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
        pad_event_gate::invocation inv(&running, gate);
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
