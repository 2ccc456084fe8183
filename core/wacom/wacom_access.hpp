// What lets a thread of the Wacom support (a capture's reader, the presence watch) reach the
// support object. A close that waited long enough for such a thread lets it go, and the
// support may then be deleted while that thread is still inside the library; the thread owns
// a share of this object, so it can always ask whether it may still touch the support.
#pragma once

#include <atomic>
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
  bool withdrawn_ = false;
};

}  // namespace websocket::applications::vtpadserver
