/*
 * Counts the bytes that the incomplete incoming messages of all connections hold against one
 * limit; each connection's share enters itself in the budget's list when it is made and leaves it
 * when destroyed. A share's hold checks its new count under the budget's lock, and when room is
 * short, shares that fell behind the pace lose their count and are told once the lock is released.
 * The pace is an atomic tick count that message_began sets and advanced moves forward, read
 * without the lock.
 */
#include "connection/input_budget.hpp"

#include <algorithm>
#include <utility>

namespace websocket::applications::vtpadserver {

input_budget& input_budget::process() {
  // Never destroyed, so connections that end while the process ends may still give back.
  static input_budget* const budget = new input_budget(process_limit, process_allowance);
  return *budget;
}

std::size_t input_budget::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

input_budget::share::share(input_budget& budget) : budget_(budget) {
  std::lock_guard lock(budget_.mutex_);
  // The index lets the destructor take the entry out without a search.
  index_ = budget_.shares_.size();
  budget_.shares_.push_back(this);
}

input_budget::share::~share() {
  std::lock_guard lock(budget_.mutex_);
  // A share that gave way had its bytes taken off when it gave way.
  if (!gave_way_) budget_.used_ -= budget_.counted(held_);
  // The last entry takes the place of the one that leaves.
  share* last = budget_.shares_.back();
  budget_.shares_[index_] = last;
  last->index_ = index_;
  budget_.shares_.pop_back();
}

void input_budget::share::when_giving_way(std::function<void()> tell) {
  std::lock_guard lock(budget_.mutex_);
  tell_ = std::move(tell);
}

bool input_budget::share::hold(std::size_t held) { return budget_.hold(*this, held); }

void input_budget::share::message_began(clock::time_point now) {
  keeps_pace_until_.store((now + budget_.rate_.window).time_since_epoch().count(), std::memory_order_relaxed);
}

void input_budget::share::advanced(std::size_t bytes, clock::time_point now) {
  const clock::time_point until{clock::duration(keeps_pace_until_.load(std::memory_order_relaxed))};
  // Each byte buys 1/bytes_per_second of a second: 4096 bytes at 8192 a second buy half a second.
  const auto bought = std::chrono::duration_cast<clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(budget_.rate_.bytes_per_second)));
  // Time saved up counts only while it lies ahead of now, and the total stays within the window:
  // until at now+9s plus 2s bought ends at now+10s.
  const clock::time_point later = std::min(std::max(until, now) + bought, now + budget_.rate_.window);
  keeps_pace_until_.store(later.time_since_epoch().count(), std::memory_order_relaxed);
}

bool input_budget::share::gave_way() const {
  std::lock_guard lock(budget_.mutex_);
  return gave_way_;
}

bool input_budget::hold(share& asking, std::size_t held) {
  std::vector<std::function<void()>> told;
  bool fits = false;
  {
    std::lock_guard lock(mutex_);
    // A share that gave way counts nothing and may not hold again.
    if (asking.gave_way_) return false;
    const std::size_t before = counted(asking.held_), after = counted(held);
    const std::size_t others = used_ - before;
    // Compared as limit_ - after, only once after is within the limit, so no sum can overflow.
    if (after > limit_ || others > limit_ - after) {
      // Room is short: messages that fell behind the pace give way, furthest behind first.
      for (share* slow : behind_the_pace(asking)) {
        slow->gave_way_ = true;
        used_ -= counted(slow->held_);
        if (slow->tell_) told.push_back(slow->tell_);
        // Stops as soon as the room freed is enough for the asker's growth.
        if (used_ - before <= limit_ && after <= limit_ - (used_ - before)) break;
      }
    }
    // Still false when all slow shares gave way and room is short; the count then stays unchanged.
    fits = after <= limit_ && used_ - before <= limit_ - after;
    if (fits) {
      used_ = used_ - before + after;
      asking.held_ = held;
    }
  }
  // What they do when told may reach this budget again.
  for (const auto& tell : told) tell();
  return fits;
}

std::vector<input_budget::share*> input_budget::behind_the_pace(const share& asking) const {
  const clock::rep now = clock::now().time_since_epoch().count();
  std::vector<share*> behind;
  for (share* each : shares_) {
    // Shares within the allowance would free nothing by giving way.
    if (each == &asking || each->gave_way_ || counted(each->held_) == 0) continue;
    if (each->keeps_pace_until_.load(std::memory_order_relaxed) < now) behind.push_back(each);
  }
  std::sort(behind.begin(), behind.end(), [](const share* a, const share* b) {
    return a->keeps_pace_until_.load(std::memory_order_relaxed) < b->keeps_pace_until_.load(std::memory_order_relaxed);
  });
  return behind;
}

}  // namespace websocket::applications::vtpadserver
