/*
 * Queues pad events and delivers them on one worker thread, which the first registration or post
 * starts when none is running. Each invocation runs outside the mutex with invoking_ set, so
 * set_callback and wait_idle can wait on idle_ until it ends. stop increments generation_, and the
 * old run loop exits when it sees that its captured generation is no longer current. A later post
 * or registration then starts a fresh thread with the new generation.
 */
#include "event_dispatcher.h"

namespace vtpadsim {

event_dispatcher::~event_dispatcher() { stop(); }

void event_dispatcher::set_callback(VTEventCallback callback, void* context) {
  std::unique_lock lock(mutex_);
  callback_ = callback;
  // Removing the callback also forgets its context, so no later registration inherits a stale one.
  context_ = callback == nullptr ? nullptr : context;
  // Events already queued at removal are discarded, never handed to a callback registered later.
  if (callback == nullptr) queue_.clear();
  if (callback != nullptr) ensure_thread_locked();
  // The invocation that makes this call cannot wait for itself; it is the last one anyway,
  // because the next event finds the new registration.
  if (std::this_thread::get_id() == thread_id_) return;
  // This waits only for the invocation already running, so once it returns the old callback is no
  // longer executing.
  idle_.wait(lock, [this] { return !invoking_; });
}

bool event_dispatcher::has_callback() const {
  std::lock_guard lock(mutex_);
  return callback_ != nullptr;
}

void event_dispatcher::post(uint32_t type, std::vector<uint8_t> data) {
  const auto size = static_cast<int32_t>(data.size());
  enqueue(pad_event{type, std::move(data), false, size});
}

void event_dispatcher::post_null(uint32_t type, int32_t size_bytes) {
  enqueue(pad_event{type, {}, true, size_bytes});
}

void event_dispatcher::enqueue(pad_event event) {
  std::lock_guard lock(mutex_);
  // An event posted while no callback is registered is lost, not held for a later registration.
  if (callback_ == nullptr) return;
  ensure_thread_locked();
  queue_.push_back(std::move(event));
  wake_.notify_one();
}

bool event_dispatcher::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // On the worker thread, waiting for invoking_ to clear would deadlock, so this only reports
  // whether the queue is empty.
  if (std::this_thread::get_id() == thread_id_) return queue_.empty();
  return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !invoking_; });
}

void event_dispatcher::ensure_thread_locked() {
  if (thread_.joinable()) return;
  // The generation is captured by value, so this thread serves only until the next stop increments
  // generation_.
  thread_ = std::thread([this, generation = generation_] { run(generation); });
  thread_id_ = thread_.get_id();
}

void event_dispatcher::stop() {
  std::thread finished;
  {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return;
    ++generation_;
    queue_.clear();
    wake_.notify_all();
    // Moving the thread out under the lock makes thread_ non-joinable, so a later post starts a
    // fresh thread. The join happens after unlocking because run must reacquire the mutex to see
    // the new generation and exit.
    finished = std::move(thread_);
  }
  if (finished.get_id() == std::this_thread::get_id()) {
    // Stopped from inside an invocation: the thread ends when the invocation returns.
    finished.detach();
  } else {
    finished.join();
  }
  std::lock_guard lock(mutex_);
  thread_id_ = {};
}

void event_dispatcher::run(uint64_t generation) {
  static const uint8_t no_bytes = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // A spurious wakeup is ignored: the loop continues only on a generation change or a non-empty
    // queue.
    wake_.wait(lock, [&] { return generation_ != generation || !queue_.empty(); });
    if (generation_ != generation) break;
    pad_event event = std::move(queue_.front());
    queue_.pop_front();
    // Callback and context are read again for each event, so an event queued before a
    // re-registration goes to the new callback.
    const VTEventCallback callback = callback_;
    void* const context = context_;
    // With no callback, the event is dropped and waiters are woken, since the queue may now be
    // empty.
    if (callback == nullptr) {
      idle_.notify_all();
      continue;
    }
    invoking_ = true;
    lock.unlock();
    try {
      // A null-data event passes nullptr. An empty vector passes the address of a static byte, so
      // the callback gets a non-null pointer with size 0.
      const void* data = event.null_data ? nullptr : (event.data.empty() ? &no_bytes : event.data.data());
      callback(event.type, data, event.size_bytes, context);
    } catch (...) {
      // A callback that throws must not end the thread that serves all events.
    }
    lock.lock();
    invoking_ = false;
    idle_.notify_all();
  }
  // Woken on exit so that wait_idle callers do not sleep until their timeout.
  idle_.notify_all();
}

}  // namespace vtpadsim
