// The thread timers of the page's event loop: owned by the thread that set them, run only by
// its loop, and safe to kill from inside a procedure.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "win_timer.h"

namespace {

std::map<UINT_PTR, int> runs;  // touched by the test's own thread only
UINT_PTR to_kill = 0;

void count_run(HWND, UINT message, UINT_PTR id, DWORD) {
  EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
  ++runs[id];
}

void kill_other(HWND, UINT, UINT_PTR id, DWORD) {
  ++runs[id];
  EXPECT_TRUE(KillTimer(nullptr, to_kill));
}

// Runs the loop of this thread until the timer ran `times` times (bounded).
void run_until(UINT_PTR id, int times) {
  for (int spins = 0; runs[id] < times && spins < 1000; ++spins) {
    const DWORD wait = GetThreadTimerWait();
    ASSERT_NE(wait, INFINITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    DispatchThreadTimers();
  }
}

TEST(ActiveXThreadTimer, RunsOnlyOnItsThreadAndStopsWhenKilled) {
  runs.clear();
  EXPECT_EQ(GetThreadTimerWait(), INFINITE);
  EXPECT_EQ(SetTimer(nullptr, 0, 10, nullptr), 0u);
  const UINT_PTR id = SetTimer(nullptr, 0, 10, &count_run);
  ASSERT_NE(id, 0u);
  std::thread other([] {
    EXPECT_EQ(GetThreadTimerWait(), INFINITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(DispatchThreadTimers(), 0u);
  });
  other.join();
  EXPECT_EQ(runs[id], 0);
  run_until(id, 3);
  EXPECT_EQ(runs[id], 3);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_FALSE(KillTimer(nullptr, id));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(DispatchThreadTimers(), 0u);
  EXPECT_EQ(GetThreadTimerWait(), INFINITE);
}

TEST(ActiveXThreadTimer, ProcedureMayKillATimerDueInTheSameTurn) {
  runs.clear();
  const UINT_PTR killer = SetTimer(nullptr, 0, 10, &kill_other);
  to_kill = SetTimer(nullptr, 0, 10, &count_run);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(DispatchThreadTimers(), 1u);
  EXPECT_EQ(runs[killer], 1);
  EXPECT_EQ(runs[to_kill], 0);
  EXPECT_TRUE(KillTimer(nullptr, killer));
}

}  // namespace
