// What lets a thread of the Wacom support (a capture's reader, the presence watch) reach the
// support object. A close that waited long enough for such a thread lets it go, and the
// support may then be deleted while that thread is still inside the library; the thread owns
// a share of this object, so it can always ask whether it may still touch the support.
//
// It also counts the pulls being handed to a pad. Such a hand-over may delete the support (the
// pad goes, and the support with it), so the thread that makes it tells its end here.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace websocket::applications::vtpadserver {

class wacom_access {
 public:
  // Held while a thread touches the support; false when the support is going or the thread
  // has been told to stop, and it must then touch nothing of the support.
  class use {
   public:
    use(wacom_access& access, const std::atomic<bool>& stop) : access_(access), granted_(access.enter(stop)) {}
    ~use() {
      if (granted_) access_.leave();
    }
    use(const use&) = delete;
    use& operator=(const use&) = delete;
    explicit operator bool() const { return granted_; }

   private:
    wacom_access& access_;
    const bool granted_;
  };

  // The support goes: no use begins from now on, and the running ones are waited for. Every
  // use is short (it never waits for the tablet or for a pad), so this wait is too.
  void withdraw() {
    std::unique_lock lock(mutex_);
    withdrawn_ = true;
    idle_.wait(lock, [this] { return users_ == 0; });
  }

  // A pull is being handed to its pad; begun under the support's lock, with the pull marked as
  // reported, so that whoever finds it reported can wait for the hand-over to end.
  void hand_over_begins() {
    std::lock_guard lock(mutex_);
    ++hand_overs_;
  }
  void hand_over_ends() {
    std::lock_guard lock(mutex_);
    if (--hand_overs_ == 0) idle_.notify_all();
  }
  // False when a hand-over is still running after `limit`.
  bool wait_for_hand_overs(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return hand_overs_ == 0; });
  }

 private:
  bool enter(const std::atomic<bool>& stop) {
    std::lock_guard lock(mutex_);
    if (withdrawn_ || stop) return false;
    ++users_;
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    if (--users_ == 0) idle_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  int users_ = 0;
  int hand_overs_ = 0;
  bool withdrawn_ = false;
};

}  // namespace websocket::applications::vtpadserver
