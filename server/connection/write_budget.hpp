// The memory that the outgoing queues of all connections hold together. Each queue has a
// limit of its own; this one keeps many slow readers together from taking the memory that the
// others need. When the total would pass it, the queues that hold the most unread output give
// way first, so a client that reads its messages never pays for those that do not.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace websocket::applications::vtpadserver {

class write_queue;

class write_budget {
 public:
  // Bytes that all outgoing queues of the process together may hold.
  static constexpr std::size_t process_limit = 256u << 20;

  explicit write_budget(std::size_t limit) : limit_(limit) {}
  write_budget(const write_budget&) = delete;
  write_budget& operator=(const write_budget&) = delete;

  // The budget every connection of the process shares.
  static write_budget& process();

  void join(write_queue& queue);
  // Gives back what the queue still holds.
  void leave(write_queue& queue);

  // Counts `bytes` for `queue` when they fit under `queue_limit` and the total. When the total
  // is short, queues that hold more than `queue` would then hold drop their waiting frames,
  // the largest first, until the bytes fit. False (nothing counted) when `queue` would pass its
  // own limit, or holds the most itself.
  bool take(write_queue& queue, std::size_t bytes, std::size_t queue_limit);
  // Counts `bytes` whether or not they fit: for the few bytes of a close frame.
  void take_anyway(write_queue& queue, std::size_t bytes);
  void give_back(write_queue& queue, std::size_t bytes);

  std::size_t in_use() const;

 private:
  // The queue that holds the most among those that may still give way and hold more than
  // `floor`; null when there is none.
  write_queue* largest_above(std::size_t floor, const write_queue& asking) const;

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::size_t used_ = 0;
  std::vector<write_queue*> queues_;
};

}  // namespace websocket::applications::vtpadserver
