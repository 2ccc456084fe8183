// The frames that wait for one client, and their share of the process's write budget. Any
// thread may add a frame; one writer at a time takes them out in batches and says when a
// batch has left. A close frame is the last frame a queue takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/system/error_code.hpp>

#include "connection/client_progress.hpp"

namespace websocket::applications::vtpadserver {

class write_budget;

class write_queue {
 public:
  // Frames waiting for one client beyond this close its connection with 1008.
  static constexpr std::size_t default_limit = 64u << 20;
  // A batch holds about this many bytes: the writer takes the next one when it has left.
  static constexpr std::size_t batch_size = 1u << 20;

  // Told when the budget made the queue give way: it takes no more frames, its waiting frames
  // are dropped, and what it held, in flight included, is no longer counted, so the
  // connection is to close at once. Runs on the thread that asked the budget, after the
  // budget's lock is released.
  using gave_way_handler = std::function<void()>;

  struct push_result {
    // The caller is to start the writer: none was at work.
    bool start_writer = false;
    // The client is too far behind: its close frame with 1008 is queued instead.
    bool overflowed = false;
    // End of file when the queue takes no more frames; no buffer space on an overflow.
    boost::system::error_code error;
  };

  // What the writer is to do next.
  enum class next { write, idle, close };
  using batch = std::vector<std::vector<uint8_t>>;

  explicit write_queue(write_budget& budget, std::size_t limit = default_limit,
                       gave_way_handler on_gave_way = nullptr);
  ~write_queue();
  write_queue(const write_queue&) = delete;
  write_queue& operator=(const write_queue&) = delete;

  push_result push(uint8_t fin, int32_t type, const uint8_t* payload, std::size_t size);
  // Queues a close frame with this payload; no frame is taken after it.
  push_result push_close(const std::vector<uint8_t>& payload);

  // Moves the oldest waiting frames into `into` (empty): `write` when there were some. Else
  // the writer stops: `close` when the close frame has gone out, `idle` otherwise.
  next take_batch(batch& into);
  // The batch has left (or failed for good): its bytes go back to the budget.
  void written(batch& done);
  // No more frames; the waiting ones are dropped. The connection is ending.
  void shut();
  // True once a close frame is queued.
  bool closing() const;

  // The writer has handed bytes to a socket with no room for them, and waits for the client
  // to take some; `client_took_bytes` when the socket has taken them.
  void waiting_for_client();
  void client_took_bytes();
  // What the client has taken while the writer waits; none while it does not wait.
  std::optional<client_progress::seen> look_at_client();
  // The socket the frames go to, -1 once it closes: its counts show what the client takes.
  void watch_socket(int native_handle);

 private:
  friend class write_budget;
  struct way_given {
    std::deque<std::vector<uint8_t>> dropped;
    std::vector<uint8_t> spare;
    gave_way_handler tell;
  };

  // Under the budget's lock: takes nothing more and hands over the waiting frames, to be freed
  // once the lock is released.
  way_given give_way();
  push_result overflow();
  push_result push_final(const std::vector<uint8_t>& payload, bool overflowed);
  // Under mutex_.
  void append_locked(const uint8_t* header, std::size_t header_size, const uint8_t* payload, std::size_t size);
  // The close frame, after which the queue takes nothing more.
  void append_close_locked(const std::vector<uint8_t>& payload);
  bool claim_writer_locked();

  write_budget& budget_;
  const std::size_t limit_;
  const gave_way_handler on_gave_way_;

  mutable std::mutex mutex_;
  std::deque<std::vector<uint8_t>> pending_;
  std::vector<uint8_t> spare_;
  bool accepting_ = true;
  bool close_queued_ = false;
  bool writing_ = false;
  bool shut_ = false;
  client_progress progress_;

  // Guarded by the budget's lock.
  std::size_t budget_index_ = 0;
  std::size_t counted_ = 0;
  bool gave_way_ = false;
};

}  // namespace websocket::applications::vtpadserver
