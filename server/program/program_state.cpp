/*
 * Holds, under one mutex, the state the main thread and the worker share: the hidden window, the
 * published I/O service, and the end and close flags. Signals reach the window through request_end
 * and set_window, the window's end reaches the worker through request_close, and the worker checks
 * or waits on the close flag between attempts.
 */
#include "program/program_state.hpp"

namespace websocket::applications::vtpadserver {

program_state& program_state::process() {
  static program_state state;
  return state;
}

void program_state::set_window(HWND window) {
  std::lock_guard lock(mutex_);
  window_ = window;
  // Covers a signal that came before the window existed: end_requested_ keeps it until now.
  if (end_requested_ && window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void program_state::close_window() {
  std::lock_guard lock(mutex_);
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void program_state::request_end() {
  std::lock_guard lock(mutex_);
  end_requested_ = true;
  // WM_CLOSE is posted, not handled here, so the window closes on the main thread.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

bool program_state::publish(boost::asio::io_context* io_context) {
  std::lock_guard lock(mutex_);
  // Checked under the same lock that request_close takes, so a service published here is sure to
  // be stopped by a later close request.
  if (close_requested_) return false;
  io_context_ = io_context;
  return true;
}

void program_state::withdraw() {
  std::lock_guard lock(mutex_);
  io_context_ = nullptr;
}

void program_state::request_close() {
  {
    std::lock_guard lock(mutex_);
    // Cleared first, so a shutdown begun from the window never posts WM_CLOSE back.
    window_ = nullptr;
    close_requested_ = true;
    // Stopping an already stopped service is skipped; the pointer is only set while the service
    // lives, because published_io_context withdraws it first.
    if (io_context_ != nullptr && !io_context_->stopped()) io_context_->stop();
  }
  // Notified outside the lock, so the woken worker can take the mutex at once.
  close_requested_changed_.notify_all();
}

bool program_state::close_requested() {
  std::lock_guard lock(mutex_);
  return close_requested_;
}

bool program_state::wait_for_close(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The predicate ignores spurious wakeups and returns true at once when the close request came
  // before the wait.
  return close_requested_changed_.wait_for(lock, delay, [this] { return close_requested_; });
}

}  // namespace websocket::applications::vtpadserver
