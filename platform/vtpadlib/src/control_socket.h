// The local (Unix domain) socket named by VTPADSIM_CONTROL, served on a thread of its own.
#pragma once

#include <memory>
#include <string>

namespace vtpadsim {

class simulator;

class control_socket {
 public:
  // Throws when the socket cannot be created; a stale socket file at the path is replaced.
  control_socket(simulator& sim, const std::string& path);
  ~control_socket();
  control_socket(const control_socket&) = delete;
  control_socket& operator=(const control_socket&) = delete;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace vtpadsim
