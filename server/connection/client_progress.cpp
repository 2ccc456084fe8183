#include "connection/client_progress.hpp"

#include "connection/socket_traffic.hpp"

namespace websocket::applications::vtpadserver {

void client_progress::watch(int native_handle) {
  std::lock_guard lock(mutex_);
  socket_ = native_handle;
}

void client_progress::start_waiting(clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (waiting_) return;
  waiting_ = true;
  last_taken_ = now;
  taken_.reset();
  paused_ = false;
}

void client_progress::stop_waiting() {
  std::lock_guard lock(mutex_);
  waiting_ = false;
}

std::optional<client_progress::seen> client_progress::look(clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!waiting_) return std::nullopt;
  // What a client took before the first look may have been its receive buffer filling, at any
  // moment since the wait began: only growth between two looks is progress.
  const std::optional<socket_traffic> traffic = traffic_of(socket_);
  if (traffic) {
    if (taken_ && traffic->bytes_taken > *taken_) {
      if (paused_) resumed_ = now;
      paused_ = false;
      last_taken_ = now;
    }
    taken_ = traffic->bytes_taken;
  }
  if (now - last_taken_ >= pause) paused_ = true;
  return seen{last_taken_, resumed_ && now - *resumed_ < reader_memory};
}

}  // namespace websocket::applications::vtpadserver
