// Keeps a pad alive while a pad event that uses it runs on another thread.
//
// The driver (and the Wacom reader) call the one event callback of the process on threads of
// their own. An invocation enters the gate with the pad it is for before it touches that pad,
// and leaves it when done. Removing a pad closes the gate for that pad: events for it are
// turned away, and the removal waits for an invocation running on another thread, unless that
// one is the caller itself (a disconnection removes its own pad from inside the callback).
// An event for any other pad is never turned away by that removal: it waits until the gate is
// open again and is then delivered, so that one page closing costs another page nothing.
// Invocations are serialised: all of them share the one event record.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace websocket::applications::vtpadserver {

class pad_event_gate {
 public:
  // The gate of the process: there is one callback and one open pad per process.
  static pad_event_gate& process();

  // False when the gate is closed for `pad`: the event must be dropped without touching it.
  // While it is closed for other pads only, the call waits until it opens again.
  bool enter(const void* pad);
  void leave();

  // Names whom the running invocation of this thread writes to (its pad's session).
  void serve(const void* owner);
  // Waits until no invocation that serves `owner` runs on another thread; turns nothing away.
  void wait_for_events_of(const void* owner);

  // Turns new invocations for `removed` away and waits until one running on another thread
  // has left; invocations for other pads wait until the matching reopen. A null `removed`
  // turns nothing away: everything waits.
  void close(const void* removed);
  void reopen(const void* removed);

  // Held by the callback for the length of one invocation.
  class invocation {
   public:
    explicit invocation(const void* pad, pad_event_gate& gate = process())
        : gate_(gate), entered_(gate.enter(pad)) {}
    ~invocation() {
      if (entered_) gate_.leave();
    }
    invocation(const invocation&) = delete;
    invocation& operator=(const invocation&) = delete;
    explicit operator bool() const { return entered_; }
    void serve(const void* owner) { gate_.serve(owner); }

   private:
    pad_event_gate& gate_;
    bool entered_;
  };

  // Held while a pad is being deleted (or, with a null pad, while something every event
  // reads goes away).
  class closed_scope {
   public:
    explicit closed_scope(const void* removed, pad_event_gate& gate = process()) : gate_(gate), removed_(removed) {
      gate_.close(removed_);
    }
    ~closed_scope() { gate_.reopen(removed_); }
    closed_scope(const closed_scope&) = delete;
    closed_scope& operator=(const closed_scope&) = delete;

   private:
    pad_event_gate& gate_;
    const void* const removed_;
  };

 private:
  bool running_elsewhere() const;
  bool being_removed(const void* pad) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  // One entry per closed scope that is open now; the same pad may be removed by nested scopes.
  std::vector<const void*> removals_;
  int depth_ = 0;  // nesting of the running invocation on its thread
  std::thread::id runner_;
  const void* served_ = nullptr;  // whom the running invocation writes to
};

}  // namespace websocket::applications::vtpadserver
