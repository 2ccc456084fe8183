// Delivers pad events to the one registered callback on the library's own thread, one
// invocation at a time. Once set_callback(nullptr, nullptr) returns, no invocation runs or
// will start; called from inside an invocation it returns at once (it cannot wait for itself)
// and no later invocation starts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "VTPadLib.h"

namespace vtpadsim {

class event_dispatcher {
 public:
  event_dispatcher() = default;
  ~event_dispatcher();
  event_dispatcher(const event_dispatcher&) = delete;
  event_dispatcher& operator=(const event_dispatcher&) = delete;

  void set_callback(VTEventCallback callback, void* context);
  bool has_callback() const;

  // Queued for the current callback; dropped when none is registered.
  void post(uint32_t type, std::vector<uint8_t> data);
  // data is handed over as a null pointer with the given size.
  void post_null(uint32_t type, int32_t size_bytes);

  // True once everything queued so far has been delivered (or dropped) and no invocation runs.
  bool wait_idle(std::chrono::milliseconds timeout);

  // Ends the thread; a later post or registration starts a new one.
  void stop();

 private:
  struct pad_event {
    uint32_t type;
    std::vector<uint8_t> data;
    bool null_data;
    int32_t size_bytes;
  };

  void enqueue(pad_event event);
  void ensure_thread_locked();
  void run(uint64_t generation);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<pad_event> queue_;
  VTEventCallback callback_ = nullptr;
  void* context_ = nullptr;
  bool invoking_ = false;
  uint64_t generation_ = 0;  // a thread serves while its generation is current
  std::thread thread_;
  std::thread::id thread_id_;
};

}  // namespace vtpadsim
