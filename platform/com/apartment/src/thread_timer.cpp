#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "win_last_error.h"
#include "win_timer.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct thread_timer {
  std::thread::id owner;
  std::chrono::milliseconds period;
  TIMERPROC procedure;
  clock_type::time_point due;
};

// One table for the process: identifiers are unique across threads, and KillTimer may come
// from a thread other than the owner. Like the system's, it lasts as long as the process: a
// program that exits while a thread still runs its timers must not have that thread walk a
// table the program's end has destroyed.
union lasting_timer_table {
  lasting_timer_table() : table() {}
  ~lasting_timer_table() {}  // the table stays as it is
  std::map<UINT_PTR, thread_timer> table;
};
lasting_timer_table lasting_timers;
std::map<UINT_PTR, thread_timer>& timers = lasting_timers.table;
std::mutex timers_mutex;
UINT_PTR last_id = 0;

DWORD tick_count() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now().time_since_epoch());
  return static_cast<DWORD>(since.count());
}

// Takes the timer's turn: due again one period from now. False when it is gone or not due.
bool take_turn(UINT_PTR id, clock_type::time_point now, TIMERPROC& procedure) {
  std::lock_guard lock(timers_mutex);
  const auto found = timers.find(id);
  if (found == timers.end() || found->second.due > now) return false;
  found->second.due = now + found->second.period;
  procedure = found->second.procedure;
  return true;
}

}  // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR, UINT elapse_ms, TIMERPROC procedure) {
  if (window != nullptr || procedure == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Windows raises periods below its minimum to 10 ms; a zero period would spin the loop.
  const auto period = std::chrono::milliseconds(std::max<UINT>(elapse_ms, 10));
  std::lock_guard lock(timers_mutex);
  const UINT_PTR id = ++last_id;
  timers.emplace(id, thread_timer{std::this_thread::get_id(), period, procedure, clock_type::now() + period});
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::lock_guard lock(timers_mutex);
  if (window != nullptr || timers.erase(id) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

UINT DispatchThreadTimers(void) {
  const auto now = clock_type::now();
  std::vector<std::pair<clock_type::time_point, UINT_PTR>> due;
  {
    std::lock_guard lock(timers_mutex);
    for (const auto& [id, timer] : timers)
      if (timer.owner == std::this_thread::get_id() && timer.due <= now) due.emplace_back(timer.due, id);
  }
  std::sort(due.begin(), due.end());
  UINT ran = 0;
  for (const auto& [when, id] : due) {
    TIMERPROC procedure = nullptr;
    // An earlier procedure may have killed this timer, or run the loop itself.
    if (!take_turn(id, now, procedure)) continue;
    procedure(nullptr, WM_TIMER, id, tick_count());
    ++ran;
  }
  return ran;
}

DWORD GetThreadTimerWait(void) {
  const auto now = clock_type::now();
  std::lock_guard lock(timers_mutex);
  DWORD wait = INFINITE;
  for (const auto& [id, timer] : timers) {
    if (timer.owner != std::this_thread::get_id()) continue;
    if (timer.due <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
    wait = std::min<DWORD>(wait, static_cast<DWORD>(left));
  }
  return wait;
}
