// The callback guarantee: one invocation at a time on the library's thread; after removal
// returns, none runs or starts; removal from inside an invocation returns at once.
#include <array>
#include <atomic>
#include <thread>

#include "pad_fixture.h"

namespace {

using vtpadlib_events = pad_test;

// Atomic counters for two faults that the callback catches itself: overlapping invocations and
// invocations after removal. removed starts true, so any invocation before the first registration
// counts as after removal.
struct guarded_callback {
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> after_removal{0};
  std::atomic<bool> removed{true};
  std::atomic<long> invocations{0};

  static void callback(uint32_t, const void*, int32_t, void* context) {
    auto* self = static_cast<guarded_callback*>(context);
    if (self->removed.load()) ++self->after_removal;
    // fetch_add returns the previous count, so any value but 0 means another invocation is inside
    // at the same moment.
    if (self->running.fetch_add(1) != 0) ++self->overlaps;
    ++self->invocations;
    // Yielding keeps the invocation inside longer, widening the window in which an overlap or a
    // late removal would show.
    std::this_thread::yield();
    self->running.fetch_sub(1);
  }
};

TEST_F(vtpadlib_events, removal_waits_for_the_running_invocation_under_concurrent_injection) {
  open_pad();
  ASSERT_EQ(VTSignatureStart(), 0);
  guarded_callback guard;
  std::atomic<bool> stop{false};
  std::vector<std::thread> injectors;
  for (int t = 0; t < 3; ++t) {
    // Three threads keep injecting a pressed and a lifted pen point plus a type-2 event until
    // stop. Their x values differ by thread index, and their times advance by 2 each loop.
    injectors.emplace_back([&, t] {
      int32_t time = 0;
      while (!stop.load()) {
        const std::array<vtpadsim_pen_point, 2> points{pen_at(100 + t, 200, 300, time), pen_at(101 + t, 201, 0, time + 1)};
        vtpadsim_inject_pen(points.data(), 2);
        const int32_t index = 0;
        vtpadsim_inject_event(2, &index, sizeof index);
        time += 2;
      }
    });
  }
  for (int round = 0; round < 300; ++round) {
    // Cleared before registering, so that invocations while the callback is set are not counted as
    // late.
    guard.removed = false;
    ASSERT_EQ(VTControlSetCallback(&guarded_callback::callback, &guard), 0);
    // The wait grows with round % 7 times 50 yields, e.g. round 10 gives 3 * 50 = 150, so removal
    // lands at varied moments of delivery.
    for (int spin = 0; spin < round % 7 * 50; ++spin) std::this_thread::yield();
    ASSERT_EQ(VTControlSetCallback(nullptr, nullptr), 0);
    // Set only after removal returned; an invocation that still sees it began after removal.
    guard.removed = true;
    ASSERT_EQ(guard.running.load(), 0) << "an invocation still runs after removal returned";
  }
  stop = true;
  for (auto& thread : injectors) thread.join();
  EXPECT_EQ(vtpadsim_wait_events(10000), 0);
  EXPECT_EQ(guard.overlaps.load(), 0);
  EXPECT_EQ(guard.after_removal.load(), 0);
  // At least one invocation shows that the race was actually exercised.
  EXPECT_GT(guard.invocations.load(), 0);
}

struct self_removing {
  std::atomic<int> disconnects{0};
  std::atomic<int> later_events{0};
  std::atomic<int32_t> close_result{1};
  std::thread::id thread;

  static void callback(uint32_t type, const void* data, int32_t, void* context) {
    auto* self = static_cast<self_removing*>(context);
    self->thread = std::this_thread::get_id();
    // Events other than type 0 are only counted once a disconnect was seen; the test expects none.
    if (type != 0) {
      if (self->disconnects.load() > 0) ++self->later_events;
      return;
    }
    ++self->disconnects;
    int32_t index = 0;
    // The data carries the pad index as a 32-bit value; memcpy reads it whatever the data's
    // alignment.
    std::memcpy(&index, data, sizeof index);
    // What a pad's disconnection handler does: remove the callback and close, from inside.
    VTControlSetCallback(nullptr, nullptr);
    self->close_result = VTDeviceClose(index);
    // A second close from inside; its result is not checked.
    VTDeviceClose(index);
  }
};

TEST_F(vtpadlib_events, removal_from_inside_an_invocation_returns_at_once_and_ends_delivery) {
  open_pad();
  self_removing handler;
  ASSERT_EQ(VTControlSetCallback(&self_removing::callback, &handler), 0);
  ASSERT_EQ(vtpadsim_disconnect(0), 0);
  const int32_t value = 7;
  // Injected after the disconnect; the callback removed itself in that invocation, so this event
  // must not reach it.
  vtpadsim_inject_event(1, &value, sizeof value);
  ASSERT_EQ(vtpadsim_wait_events(10000), 0);
  EXPECT_EQ(handler.disconnects.load(), 1);
  EXPECT_EQ(handler.close_result.load(), 0);
  EXPECT_EQ(handler.later_events.load(), 0);
  // The id is written by the callback; it is read only after the events have drained.
  EXPECT_NE(handler.thread, std::this_thread::get_id()) << "events come on the library's own thread";
  // The handler already closed pad 0, so a further close gives -5.
  EXPECT_EQ(VTDeviceClose(0), -5);
}

TEST_F(vtpadlib_events, raw_events_arrive_as_injected) {
  event_recorder recorder;
  recorder.attach();
  const std::array<int32_t, 4> point{1000, 500, 300, 77};
  ASSERT_EQ(vtpadsim_inject_event(4, point.data(), 16), 0);
  // Twelve bytes give three recorded values; only the size is checked here.
  ASSERT_EQ(vtpadsim_inject_event(4, point.data(), 12), 0);
  ASSERT_EQ(vtpadsim_inject_event(9, nullptr, 16), 0);
  ASSERT_EQ(vtpadsim_inject_event(2, nullptr, 0), 0);
  // A negative size is refused with -3 and delivers nothing, leaving four recorded events.
  EXPECT_EQ(vtpadsim_inject_event(4, point.data(), -1), -3);
  const auto received = recorder.events();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].values, std::vector<int32_t>(point.begin(), point.end()));
  EXPECT_EQ(received[1].size, 12);
  EXPECT_TRUE(received[2].null_data);
  EXPECT_EQ(received[2].size, 16);
  EXPECT_EQ(received[3].type, 2u);
}

// Pen input that arrives while no callback is set is not held back for a later one, so attaching
// afterwards and draining records nothing.
TEST_F(vtpadlib_events, events_without_a_callback_are_dropped) {
  open_pad();
  ASSERT_EQ(VTSignatureStart(), 0);
  const std::array<vtpadsim_pen_point, 1> point{pen_at(100, 200, 300, 1)};
  ASSERT_EQ(vtpadsim_inject_pen(point.data(), 1), 0);
  event_recorder recorder;
  recorder.attach();
  EXPECT_TRUE(recorder.events().empty());
}

}  // namespace
