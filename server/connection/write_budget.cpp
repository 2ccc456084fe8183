#include "connection/write_budget.hpp"

#include <algorithm>
#include <utility>

#include "connection/write_queue.hpp"

namespace websocket::applications::vtpadserver {

write_budget& write_budget::process() {
  // Never destroyed: connections that end while the process ends still give back to it.
  static write_budget* const budget = new write_budget(process_limit);
  return *budget;
}

void write_budget::join(write_queue& queue) {
  std::lock_guard lock(mutex_);
  queue.budget_index_ = queues_.size();
  queues_.push_back(&queue);
}

void write_budget::leave(write_queue& queue) {
  std::lock_guard lock(mutex_);
  used_ -= queue.counted_;
  queue.counted_ = 0;
  // The last entry takes the place of the one that leaves.
  write_queue* last = queues_.back();
  queues_[queue.budget_index_] = last;
  last->budget_index_ = queue.budget_index_;
  queues_.pop_back();
}

bool write_budget::take(write_queue& queue, std::size_t bytes, std::size_t queue_limit) {
  // The queues that gave way hear of it once the lock is released: what they do then may
  // reach this budget again.
  std::vector<std::pair<write_queue::gave_way_handler, bool>> to_tell;
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    if (queue.counted_ + bytes > queue_limit) return false;
    for (;;) {
      if (used_ + bytes <= limit_) {
        queue.counted_ += bytes;
        used_ += bytes;
        taken = true;
        break;
      }
      write_queue* largest = largest_above(queue.counted_ + bytes, queue);
      if (largest == nullptr) break;
      const write_queue::way_given given = largest->give_way();
      largest->counted_ = largest->counted_ - given.dropped + given.added;
      used_ = used_ - given.dropped + given.added;
      if (largest->on_gave_way_) to_tell.emplace_back(largest->on_gave_way_, given.start_writer);
    }
  }
  for (const auto& [tell, start_writer] : to_tell) tell(start_writer);
  return taken;
}

void write_budget::take_anyway(write_queue& queue, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  queue.counted_ += bytes;
  used_ += bytes;
}

void write_budget::give_back(write_queue& queue, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  queue.counted_ -= bytes;
  used_ -= bytes;
}

std::size_t write_budget::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

write_queue* write_budget::largest_above(std::size_t floor, const write_queue& asking) const {
  write_queue* largest = nullptr;
  for (write_queue* candidate : queues_) {
    if (candidate == &asking || candidate->gave_way_ || candidate->counted_ <= floor) continue;
    if (largest == nullptr || candidate->counted_ > largest->counted_) largest = candidate;
  }
  return largest;
}

}  // namespace websocket::applications::vtpadserver
