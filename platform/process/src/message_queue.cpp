/*
 * Each thread owns one queue through a thread_local shared_ptr. post appends under the mutex, and
 * wait blocks until a message is there and then takes the oldest, in posting order.
 */
#include "message_queue.hpp"

namespace vtpad_process {

std::shared_ptr<message_queue> message_queue::of_this_thread() {
  thread_local const std::shared_ptr<message_queue> queue = std::make_shared<message_queue>();
  return queue;
}

void message_queue::post(const MSG& message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }
  // The notify comes after the lock is released, so the waking thread can take the mutex at once.
  posted_.notify_one();
}

MSG message_queue::wait() {
  std::unique_lock lock(mutex_);
  posted_.wait(lock, [this] { return !messages_.empty(); });
  const MSG message = messages_.front();
  messages_.pop_front();
  return message;
}

}  // namespace vtpad_process
