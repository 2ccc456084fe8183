// The memory that the outgoing queues of all connections hold together, the bytes handed to
// the socket included. Each queue has a limit of its own; this one keeps many clients that do
// not read from taking together the memory that the others need. When the total would pass it,
// the clients that have taken nothing for a while give way: those that read nothing, the
// largest holder first, and only after them those that read, if slowly. They are to be closed,
// and what they held goes back at once. A client that takes its
// messages never pays for those that do not: when no client can give way, its frames are
// counted all the same, and the ones that hold the memory are closed by their own time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

namespace websocket::applications::vtpadserver {

class write_queue;

class write_budget {
 public:
  using clock = std::chrono::steady_clock;

  // Bytes that all outgoing queues of the process together may hold.
  static constexpr std::size_t process_limit = 256u << 20;
  // A client that has taken no byte for this long while its writer waits makes no progress. A
  // page takes its messages within milliseconds; a pause of the server's own counts too, so
  // this leaves room for a long request of another page.
  static constexpr clock::duration process_stall_grace = std::chrono::seconds(1);

  explicit write_budget(std::size_t limit, clock::duration stall_grace = process_stall_grace)
      : limit_(limit), stall_grace_(stall_grace) {}
  write_budget(const write_budget&) = delete;
  write_budget& operator=(const write_budget&) = delete;

  // The budget every connection of the process shares.
  static write_budget& process();

  void join(write_queue& queue);
  // Gives back what the queue still holds.
  void leave(write_queue& queue);

  // Counts `bytes` for `queue` unless it would pass `queue_limit`: false then, and nothing is
  // counted. When the total would pass the limit, the queues that make no progress give way
  // until the bytes fit, those of clients that read nothing first; `queue` too, when it is one
  // of them, and then nothing is counted for it either.
  bool take(write_queue& queue, std::size_t bytes, std::size_t queue_limit);
  // Counts `bytes` whether or not they fit: for the few bytes of a close frame.
  void take_anyway(write_queue& queue, std::size_t bytes);
  void give_back(write_queue& queue, std::size_t bytes);

  std::size_t in_use() const;

 private:
  // The queues whose client has taken nothing for the grace or longer, in the order in which
  // they give way.
  std::vector<write_queue*> stalled_in_order_of_giving_way() const;

  const std::size_t limit_;
  const clock::duration stall_grace_;
  mutable std::mutex mutex_;
  std::size_t used_ = 0;
  std::vector<write_queue*> queues_;
};

}  // namespace websocket::applications::vtpadserver
