// The local socket through which another process posts a message to a window.
// One line per message: "<message> <wparam> <lparam>\n" in decimal.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "win_window.h"

namespace vtpad_process {

class window_socket {
 public:
  using receiver = std::function<void(UINT, WPARAM, LPARAM)>;

  // Throws std::system_error when the socket cannot be made.
  window_socket(std::string path, receiver on_message);
  ~window_socket();
  window_socket(const window_socket&) = delete;
  window_socket& operator=(const window_socket&) = delete;

 private:
  void serve();
  void read_one(int connection);

  std::string path_;
  receiver on_message_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

// Whether a window socket answers at `path`.
bool window_socket_answers(const std::string& path);
// Sends one message line; false when nobody listens.
bool send_to_window_socket(const std::string& path, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace vtpad_process
