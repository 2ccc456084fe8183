// Keeps a pad alive while a pad event that uses it runs on another thread.
//
// The driver (and the Wacom reader) call the one event callback of the process
// on threads of their own. An invocation enters the gate before it touches the
// pad and leaves it when done; removing the pad closes the gate, which turns
// away new invocations and waits for the running one, unless that one is the
// caller itself (a disconnection removes its own pad from inside the callback).
// Invocations are serialised: all of them share the one event record.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace websocket::applications::vtpadserver {

class pad_event_gate {
 public:
  // The gate of the process: there is one callback and one open pad per process.
  static pad_event_gate& process();

  // False when the gate is closed: the event must be dropped without touching the pad.
  bool enter();
  void leave();

  // Turns new invocations away and waits until one running on another thread has left.
  void close();
  void reopen();

  // Held by the callback for the length of one invocation.
  class invocation {
   public:
    explicit invocation(pad_event_gate& gate = process()) : gate_(gate), entered_(gate.enter()) {}
    ~invocation() {
      if (entered_) gate_.leave();
    }
    invocation(const invocation&) = delete;
    invocation& operator=(const invocation&) = delete;
    explicit operator bool() const { return entered_; }

   private:
    pad_event_gate& gate_;
    bool entered_;
  };

  // Held while a pad is being deleted.
  class closed_scope {
   public:
    explicit closed_scope(pad_event_gate& gate = process()) : gate_(gate) { gate_.close(); }
    ~closed_scope() { gate_.reopen(); }
    closed_scope(const closed_scope&) = delete;
    closed_scope& operator=(const closed_scope&) = delete;

   private:
    pad_event_gate& gate_;
  };

 private:
  bool running_elsewhere() const;

  std::mutex mutex_;
  std::condition_variable changed_;
  int closers_ = 0;
  int depth_ = 0;  // nesting of the running invocation on its thread
  std::thread::id runner_;
};

}  // namespace websocket::applications::vtpadserver
