// A local (Unix domain) socket that answers each line a client sends with one line, served on
// a thread of its own. A line longer than the limit closes its connection.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace simcontrol {

class line_server {
 public:
  using handler = std::function<std::string(const std::string& line)>;
  static constexpr std::size_t max_line = 4u << 20;

  // Throws when the socket cannot be made, or when the path holds anything but a socket: a
  // stale socket is replaced, any other file is left alone.
  line_server(const std::string& path, handler answer);
  // Removes the socket file only while it is still the one this server made.
  ~line_server();
  line_server(const line_server&) = delete;
  line_server& operator=(const line_server&) = delete;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace simcontrol
