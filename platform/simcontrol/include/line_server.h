// A local (Unix domain) socket that answers each line a client sends with one line, served on
// a thread of its own. A line longer than the limit closes its connection. The answer is made
// on the socket's thread, or, by a handler that answers later, wherever that handler likes.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace simcontrol {

class line_server {
 public:
  using handler = std::function<std::string(const std::string& line)>;
  // An answer given later, from any thread: called once, and before the server goes. The
  // connection reads its next line only once it has the answer; other connections go on.
  using reply = std::function<void(std::string answer)>;
  using deferred_handler = std::function<void(const std::string& line, reply answer)>;
  struct answers_later {};
  static constexpr std::size_t max_line = 4u << 20;

  // Throws when the socket cannot be made, or when the path holds anything but a socket or a
  // socket that another process still serves: that file is left alone. A socket nobody serves
  // any more (left behind by a process that was killed) is replaced.
  line_server(const std::string& path, handler answer);
  line_server(const std::string& path, deferred_handler answer, answers_later);
  // Removes the socket file only while it is still the one this server made.
  ~line_server();
  line_server(const line_server&) = delete;
  line_server& operator=(const line_server&) = delete;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace simcontrol
