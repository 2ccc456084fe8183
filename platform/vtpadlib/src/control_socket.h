// The local (Unix domain) socket named by VTPADSIM_CONTROL, served on a thread of its own.
#pragma once

#include <memory>
#include <string>

namespace vtpadsim {

class simulator;

class control_socket {
 public:
  // Throws when the socket cannot be created, or when the path holds a file that is no socket
  // or a socket that another process serves; a socket nobody serves any more is replaced.
  // The socket is removed at the end only if it is still the one this object made.
  control_socket(simulator& sim, const std::string& path);
  ~control_socket();
  control_socket(const control_socket&) = delete;
  control_socket& operator=(const control_socket&) = delete;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace vtpadsim
