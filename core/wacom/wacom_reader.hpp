// One capture's reader thread: its queue, its stop flag and the pad events its pen handlers
// collected from the report being dispatched.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "wacom/wacom_bridge.hpp"

namespace websocket::applications::vtpadserver {

struct wacom_bridge::reader_run {
  reader_run(wacom_bridge* owner, wgss_handle reader_queue, wgss_free_fn free_block, int32_t index)
      : bridge(owner), queue(reader_queue), release(free_block), pad_index(index) {}

  // The run of the calling thread, for the handlers and the predicate the library calls.
  static thread_local reader_run* current;

  void resume() {
    std::lock_guard lock(mutex);
    resumed = true;
    changed.notify_all();
  }
  void wait_resumed() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return resumed; });
  }
  void mark_ended() {
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  }
  bool wait_ended(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [this] { return ended; });
  }

  wacom_bridge* const bridge;
  const wgss_handle queue;
  // What the reader needs once it has been told to stop, when the support may be gone: the
  // library's release function, and the index its disconnection event carries.
  const wgss_free_fn release;
  const int32_t pad_index;
  bool owns_queue = false;  // set when the reader outlives its capture
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<pending_event> events;
  int32_t exit_code = 0;

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool resumed = false;
  bool ended = false;
};

}  // namespace websocket::applications::vtpadserver
