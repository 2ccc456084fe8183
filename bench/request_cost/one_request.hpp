// One shape sent to a session of its own in a child process, so that the child's peak resident
// memory belongs to that request alone: the session and its pad are set up, the message built,
// the peak reset, and the request handled as the server's I/O thread handles it.
#pragma once

#include <cstddef>
#include <string>

#include "shapes.hpp"

namespace request_cost {

struct outcome {
  bool measured = false;     // the child ran the request to its end
  std::string failure;       // why not
  double seconds = 0;        // the time session::from_client held the calling thread
  std::size_t request_bytes = 0;
  std::size_t reply_bytes = 0;  // the largest frame sent while the request ran
  std::size_t peak_growth = 0;  // resident bytes at the peak above those before the request
  std::string code;             // of the last reply, "refused" when the session threw
};

outcome send_in_child(const shape& s, const limits& l, int timeout_seconds);

// The same in this process, one shape after another: what it costs in memory shows nothing,
// since what each one leaves behind is there for the next.
outcome send_in_process(const shape& s, const limits& l);

}  // namespace request_cost
