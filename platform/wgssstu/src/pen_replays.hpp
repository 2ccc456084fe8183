// The pen lines of the control socket, each replayed in real time on a thread of its own, so that
// a long line holds up neither the socket's other connections nor the program's end, and a pull
// of the tablet ends the stroke where the pen was.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wgsssim_control.h"

namespace wgsssim {

struct pen_point {
  wgsssim_pen_sample sample;
  int32_t time_ms;
};

// How a replay ended: the points queued, and whether the tablet went (pulled, or no longer
// configured) before the last of them.
struct replay_outcome {
  std::size_t sent = 0;
  bool tablet_gone = false;
};

class pen_replays {
 public:
  pen_replays() = default;
  ~pen_replays() { stop_all(); }
  pen_replays(const pen_replays&) = delete;
  pen_replays& operator=(const pen_replays&) = delete;

  // Queues each point to the tablet when its time has come, counted from the first point, on a
  // thread of its own, and hands `done` the outcome there. Throws std::runtime_error once the
  // replays have been stopped, or std::system_error when no thread can be made.
  void start(uint32_t tablet, std::vector<pen_point> points, std::function<void(replay_outcome)> done);
  // Ends every replay before its next point and waits for them; none starts afterwards.
  void stop_all();

 private:
  struct running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  replay_outcome replay(uint32_t tablet, const std::vector<pen_point>& points) const;
  // Under mutex_.
  void join_ended();

  std::mutex mutex_;
  std::vector<running> running_;
  bool closed_ = false;
  // Read and written under the simulator's mutex, on which the replays wait.
  bool stopping_ = false;
};

}  // namespace wgsssim
