#include "session/pad_event_gate.hpp"

#include <algorithm>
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

bool pad_event_gate::being_removed(const void* pad) const {
  return pad != nullptr && std::find(removals_.begin(), removals_.end(), pad) != removals_.end();
}

bool pad_event_gate::enter(const void* pad) {
  std::unique_lock lock(mutex_);
  // An invocation nested in the one this thread runs (a handler that calls back into the
  // driver) goes on at once: a removal on another thread waits for this thread anyway.
  const bool nested = depth_ > 0 && !running_elsewhere();
  changed_.wait(lock, [&] { return nested || being_removed(pad) || (removals_.empty() && depth_ == 0); });
  if (being_removed(pad)) return false;
  runner_ = std::this_thread::get_id();
  ++depth_;
  return true;
}

void pad_event_gate::leave() {
  {
    std::lock_guard lock(mutex_);
    if (--depth_ == 0) {
      runner_ = std::thread::id{};
      served_ = nullptr;
    }
  }
  changed_.notify_all();
}

void pad_event_gate::serve(const void* owner) {
  std::lock_guard lock(mutex_);
  served_ = owner;
}

void pad_event_gate::wait_for_events_of(const void* owner) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !(running_elsewhere() && served_ == owner); });
}

void pad_event_gate::close(const void* removed) {
  std::unique_lock lock(mutex_);
  removals_.push_back(removed);
  changed_.notify_all();  // invocations for the removed pad that wait to enter give up now
  changed_.wait(lock, [this] { return !running_elsewhere(); });
}

void pad_event_gate::reopen(const void* removed) {
  {
    std::lock_guard lock(mutex_);
    removals_.erase(std::find(removals_.begin(), removals_.end(), removed));
    // The gate is never destroyed: an open gate holds no memory that an unloaded library would leave behind.
    if (removals_.empty()) std::vector<const void*>().swap(removals_);
  }
  changed_.notify_all();
}

}  // namespace websocket::applications::vtpadserver
