#include "session/pad_event_gate.hpp"

#include <new>

namespace websocket::applications::vtpadserver {

pad_event_gate& pad_event_gate::process() {
  // The driver's threads are not the process's to join: one may still be passing through
  // the gate while the program's statics are destroyed, so the gate is never destroyed. It
  // lives in the module's own storage rather than on the heap, so a library that is unloaded
  // leaves nothing behind.
  alignas(pad_event_gate) static unsigned char storage[sizeof(pad_event_gate)];
  static pad_event_gate* const gate = new (storage) pad_event_gate;
  return *gate;
}

bool pad_event_gate::running_elsewhere() const {
  return depth_ > 0 && runner_ != std::this_thread::get_id();
}

bool pad_event_gate::enter() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closers_ > 0 || !running_elsewhere(); });
  if (closers_ > 0) return false;
  runner_ = std::this_thread::get_id();
  ++depth_;
  return true;
}

void pad_event_gate::leave() {
  {
    std::lock_guard lock(mutex_);
    if (--depth_ == 0) runner_ = std::thread::id{};
  }
  changed_.notify_all();
}

void pad_event_gate::close() {
  std::unique_lock lock(mutex_);
  ++closers_;
  changed_.notify_all();  // invocations waiting to enter give up now
  changed_.wait(lock, [this] { return !running_elsewhere(); });
}

void pad_event_gate::reopen() {
  {
    std::lock_guard lock(mutex_);
    --closers_;
  }
  changed_.notify_all();
}

}  // namespace websocket::applications::vtpadserver
