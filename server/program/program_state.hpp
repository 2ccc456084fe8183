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

  void set_window(HWND window);
  // Posts WM_CLOSE to the hidden window when it still exists.
  void close_window();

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
};

}  // namespace websocket::applications::vtpadserver
