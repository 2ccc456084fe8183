// The threads of the Wacom support: one capture's reader thread (its queue, its stop flag and
// the pad events its pen handlers collected from the report being dispatched), and the
// presence watch of a connected tablet.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wacom/wacom_access.hpp"
#include "wacom/wacom_bridge.hpp"

namespace websocket::applications::vtpadserver {

// What a thread of the support and the threads that wait for it share: the thread, whether it
// has ended, and whether a close let it go. A thread that was let go is joined by the keeper of
// wacom_threads.hpp once it has ended.
class wacom_thread_run {
 public:
  bool wait_ended_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return ended_; });
  }
  bool wait_ended(std::chrono::milliseconds timeout) {
    return wait_ended_until(std::chrono::steady_clock::now() + timeout);
  }
  bool has_ended() { return wait_ended(std::chrono::milliseconds(0)); }
  // The thread's last step; true when it was let go.
  bool finish() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
    return let_go_;
  }
  // Marks a thread that has not ended as let go; false when it has ended (it is joined then).
  bool let_go_unless_ended() {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    let_go_ = true;
    return true;
  }

  std::atomic<bool> stop{false};
  std::thread thread;

 protected:
  std::mutex mutex_;
  std::condition_variable changed_;

 private:
  bool ended_ = false;
  bool let_go_ = false;
};

struct wacom_bridge::reader_run : wacom_thread_run {
  // The library's functions that the reader calls outside the support.
  struct library_functions {
    wgss_queue_read_fn read;
    wgss_free_fn release;
    wgss_queue_release_fn release_queue;
  };

  reader_run(wacom_bridge* owner, std::shared_ptr<wacom_access> bridge_access, std::shared_ptr<void> loaded_library,
             wgss_handle reader_queue, const library_functions& functions, int32_t index)
      : bridge(owner),
        access(std::move(bridge_access)),
        library(std::move(loaded_library)),
        queue(reader_queue),
        read(functions.read),
        release(functions.release),
        release_queue(functions.release_queue),
        pad_index(index) {}

  // The run of the calling thread, for the handlers and the predicate the library calls.
  static thread_local reader_run* current;

  void resume() {
    std::lock_guard lock(mutex_);
    resumed_ = true;
    changed_.notify_all();
  }
  void wait_resumed() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return resumed_; });
  }

  wacom_bridge* const bridge;
  // Lives as long as the reader: a reader that a close let go asks it before it touches the
  // support, which may be gone.
  const std::shared_ptr<wacom_access> access;
  // The library stays loaded while its reader may be inside it; the reader lets go of it last,
  // so that a reader kept for joining keeps nothing loaded.
  std::shared_ptr<void> library;
  const wgss_handle queue;
  // What the reader needs outside the support, which may be gone once it was told to stop:
  // the library's functions, and the index its disconnection event carries.
  const wgss_queue_read_fn read;
  const wgss_free_fn release;
  const wgss_queue_release_fn release_queue;
  const int32_t pad_index;
  bool owns_queue = false;  // set when the reader outlives its capture
  std::vector<pending_event> events;
  int32_t exit_code = 0;

 private:
  bool resumed_ = false;
};

// The thread that, while no capture reads the tablet, looks every little while whether the
// tablet is still there, so that a pulled tablet reaches its page whatever the capture does.
struct wacom_bridge::presence_watch : wacom_thread_run {
  presence_watch(wacom_bridge* owner, std::shared_ptr<wacom_access> bridge_access, int32_t index)
      : bridge(owner), access(std::move(bridge_access)), pad_index(index) {}

  // Until the next look, or a nudge; false once told to stop.
  bool pause(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, interval, [this] { return stop.load() || nudged_; });
    nudged_ = false;
    return !stop;
  }
  // Something the watch waits for has changed: a pad now holds the tablet.
  void nudge() {
    std::lock_guard lock(mutex_);
    nudged_ = true;
    changed_.notify_all();
  }
  void tell_to_stop() {
    std::lock_guard lock(mutex_);
    stop = true;
    changed_.notify_all();
  }

  wacom_bridge* const bridge;
  const std::shared_ptr<wacom_access> access;
  const int32_t pad_index;

 private:
  bool nudged_ = false;
};

}  // namespace websocket::applications::vtpadserver
