// How a client takes what the server writes to it, seen through the kernel's count of the
// bytes it has taken from its socket. A write that waits for room shows nothing while the
// client reads a little at a time: the kernel reports room only once a good part of the send
// buffer is free. The count grows with every byte the client takes, however slowly it reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace websocket::applications::vtpadserver {

class client_progress {
 public:
  using clock = std::chrono::steady_clock;
  // A client that took bytes after a pause at least this long has shown that it reads when a
  // full receive buffer kept it quiet, which a client that reads nothing never does.
  static constexpr clock::duration pause = std::chrono::seconds(1);
  // It counts as a reader for this long after.
  static constexpr clock::duration reader_memory = std::chrono::seconds(10);

  struct seen {
    // When the client last took bytes while the writer waited, or when the wait began.
    clock::time_point last_taken;
    // It took bytes again after a pause, lately: it reads, if slowly.
    bool reads = false;
  };

  // The socket whose counts are read; -1 once it closes, before its number can be reused.
  void watch(int native_handle);
  // The writer has handed bytes to the socket and waits for room: progress is measured from now.
  void start_waiting(clock::time_point now);
  // The socket took what the writer handed over.
  void stop_waiting();
  // Reads the client's count and notes any growth; none while the writer does not wait.
  std::optional<seen> look(clock::time_point now);

 private:
  std::mutex mutex_;
  int socket_ = -1;
  bool waiting_ = false;
  std::optional<uint64_t> taken_;  // the count at the last look, none before the first
  clock::time_point last_taken_;
  // A look found no growth for the pause: the next growth is a reader's.
  bool paused_ = false;
  std::optional<clock::time_point> resumed_;
};

}  // namespace websocket::applications::vtpadserver
