#include "connection/write_budget.hpp"

#include <algorithm>
#include <optional>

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
  // The queues that gave way hear of it, and free what they dropped, once the lock is
  // released: what they do then may reach this budget again.
  std::vector<write_queue::way_given> given;
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    if (queue.gave_way_ || queue.counted_ + bytes > queue_limit) return false;
    if (used_ + bytes > limit_) {
      for (write_queue* stalled : stalled_in_order_of_giving_way()) {
        given.push_back(stalled->give_way());
        // Its bytes in flight go back too: the connection is closed, which ends their write.
        used_ -= stalled->counted_;
        stalled->counted_ = 0;
        if (used_ + bytes <= limit_ || queue.gave_way_) break;
      }
    }
    taken = !queue.gave_way_;
    if (taken) {
      queue.counted_ += bytes;
      used_ += bytes;
    }
  }
  for (const write_queue::way_given& way : given)
    if (way.tell) way.tell();
  return taken;
}

void write_budget::take_anyway(write_queue& queue, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  if (queue.gave_way_) return;
  queue.counted_ += bytes;
  used_ += bytes;
}

void write_budget::give_back(write_queue& queue, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  // A queue that gave way has given back all it held already.
  if (queue.gave_way_) return;
  queue.counted_ -= bytes;
  used_ -= bytes;
}

std::size_t write_budget::in_use() const {
  std::lock_guard lock(mutex_);
  return used_;
}

std::vector<write_queue*> write_budget::stalled_in_order_of_giving_way() const {
  struct candidate {
    write_queue* queue;
    client_progress::seen seen;
  };
  const clock::time_point now = clock::now();
  std::vector<candidate> stalled;
  for (write_queue* queue : queues_) {
    if (queue->gave_way_ || queue->counted_ == 0) continue;
    const std::optional<client_progress::seen> seen = queue->look_at_client();
    if (seen && now - seen->last_taken >= stall_grace_) stalled.push_back({queue, *seen});
  }
  // Those that read nothing first, the largest holder first; then those that read slowly, the
  // one that took nothing for longest first.
  std::sort(stalled.begin(), stalled.end(), [](const candidate& a, const candidate& b) {
    if (a.seen.reads != b.seen.reads) return !a.seen.reads;
    if (!a.seen.reads) return a.queue->counted_ > b.queue->counted_;
    return a.seen.last_taken < b.seen.last_taken;
  });
  std::vector<write_queue*> order;
  order.reserve(stalled.size());
  for (const candidate& each : stalled) order.push_back(each.queue);
  return order;
}

}  // namespace websocket::applications::vtpadserver
