/*
 * Runs each pen replay on a thread of its own. The thread waits on the simulator's condition
 * variable until a point is due, then queues it under the simulator's lock. start reaps finished
 * threads before adding one. stop_all closes the set, sets stopping_ under the simulator's lock
 * and joins the remaining threads, and the destructor calls stop_all too.
 */
#include "pen_replays.hpp"

#include <chrono>
#include <stdexcept>

#include "simulator.hpp"

namespace wgsssim {

void pen_replays::start(uint32_t tablet, std::vector<pen_point> points, std::function<void(replay_outcome)> done) {
  std::lock_guard lock(mutex_);
  if (closed_) throw std::runtime_error("the program is ending");
  // Joining finished threads here keeps running_ from growing with every replay.
  join_ended();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, tablet, points = std::move(points), done = std::move(done), ended]() mutable {
    {
      // What `done` holds goes on this thread, before the thread counts as ended.
      const auto finish = std::move(done);
      finish(replay(tablet, points));
    }
    *ended = true;
  });
  running_.push_back({std::move(thread), std::move(ended)});
}

void pen_replays::stop_all() {
  std::vector<running> replays;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Swapping the list out lets the joins run without mutex_ held. A start made meanwhile throws
    // because closed_ is set.
    replays.swap(running_);
  }
  {
    simulator& sim = simulator::instance();
    std::lock_guard lock(sim.mutex);
    stopping_ = true;
    sim.changed.notify_all();
  }
  for (running& r : replays) r.thread.join();
}

void pen_replays::join_ended() {
  std::erase_if(running_, [](running& r) {
    if (!*r.ended) return false;
    r.thread.join();
    return true;
  });
}

replay_outcome pen_replays::replay(uint32_t tablet, const std::vector<pen_point>& points) const {
  simulator& sim = simulator::instance();
  std::unique_lock lock(sim.mutex);
  const auto gone = [&] { return tablet >= sim.devices.size() || sim.devices[tablet].gone; };
  const auto start = std::chrono::steady_clock::now();
  replay_outcome outcome;
  for (const pen_point& point : points) {
    // A pull wakes the wait: the points after it never reach the tablet's queues.
    const auto due = start + std::chrono::milliseconds(point.time_ms - points.front().time_ms);
    sim.changed.wait_until(lock, due, [&] { return stopping_ || gone(); });
    if (stopping_ || gone()) break;
    sim.queue_pen(tablet, point.sample, 10);
    ++outcome.sent;
  }
  // tablet_gone is set only when points were left unsent, so a tablet pulled after the last point
  // still counts as a full replay.
  outcome.tablet_gone = outcome.sent < points.size() && gone();
  return outcome;
}

}  // namespace wgsssim
