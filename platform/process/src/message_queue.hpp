// The message queue of one thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "win_window.h"

namespace vtpad_process {

class message_queue {
 public:
  // The calling thread's queue, made on first use; windows keep it alive after the thread ends.
  static std::shared_ptr<message_queue> of_this_thread();

  void post(const MSG& message);
  MSG wait();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<MSG> messages_;
};

}  // namespace vtpad_process
