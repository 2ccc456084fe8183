// What the main thread and the worker share: the hidden window, the I/O service that runs,
// and whether a close request has come. Always under `mutex`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <boost/asio/io_context.hpp>

#include "win_window.h"

namespace websocket::applications::vtpadserver {

class program_state {
 public:
  static program_state& process();

  // Posts WM_CLOSE at once when an end was asked for before the window existed.
  void set_window(HWND window);
  // Posts WM_CLOSE to the hidden window when it still exists.
  void close_window();
  // On SIGINT and SIGTERM: closes the hidden window as another program would, or, before it
  // exists, as soon as it does, so that every end takes the one orderly path.
  void request_end();

  // Publishes the I/O service of an attempt; false (nothing published) after a close request.
  bool publish(boost::asio::io_context* io_context);
  void withdraw();

  // From the main thread when its message loop has ended: clears the window, stops the
  // running I/O service, and stops the restart loop.
  void request_close();
  bool close_requested();
  // Waits for the delay unless a close request comes first; true when it came.
  bool wait_for_close(std::chrono::milliseconds delay);

 private:
  std::mutex mutex_;
  std::condition_variable close_requested_changed_;
  HWND window_ = nullptr;
  boost::asio::io_context* io_context_ = nullptr;
  bool close_requested_ = false;
  bool end_requested_ = false;
};

// An attempt's I/O service, published while this lives. Declared right after the I/O service,
// it withdraws it before the service is destroyed, also while an exception unwinds the
// attempt, so a close request never reaches a destroyed service.
class published_io_context {
 public:
  published_io_context(program_state& state, boost::asio::io_context& io_context)
      : state_(state), published_(state.publish(&io_context)) {}
  ~published_io_context() {
    if (published_) state_.withdraw();
  }
  published_io_context(const published_io_context&) = delete;
  published_io_context& operator=(const published_io_context&) = delete;

  // False when a close request came first and nothing was published.
  explicit operator bool() const { return published_; }

 private:
  program_state& state_;
  const bool published_;
};

}  // namespace websocket::applications::vtpadserver
