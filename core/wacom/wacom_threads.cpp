#include "wacom/wacom_threads.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "wacom/wacom_reader.hpp"

namespace websocket::applications::vtpadserver::wacom_threads {

namespace {

struct kept_thread {
  std::thread thread;
  std::shared_ptr<wacom_thread_run> run;
};

struct keeper {
  // The process ends (the control library goes only once every kept thread has been joined):
  // a thread that has not ended by now is left to the end of the process, which a joinable
  // thread's destruction would otherwise cut short.
  ~keeper() {
    for (kept_thread& kept : threads)
      if (kept.thread.joinable()) kept.run->has_ended() ? kept.thread.join() : kept.thread.detach();
  }

  // Under `mutex`. A thread never joins itself: it is still running.
  void join_ended() {
    const auto self = std::this_thread::get_id();
    std::erase_if(threads, [self](kept_thread& kept) {
      if (kept.thread.get_id() == self || !kept.run->has_ended()) return false;
      kept.thread.join();
      return true;
    });
  }

  std::mutex mutex;
  std::vector<kept_thread> threads;
};

keeper& kept() {
  static keeper threads;
  return threads;
}

}  // namespace

void keep(std::thread thread, std::shared_ptr<wacom_thread_run> run) {
  keeper& k = kept();
  std::lock_guard lock(k.mutex);
  k.join_ended();
  k.threads.push_back({std::move(thread), std::move(run)});
}

bool all_joined() {
  keeper& k = kept();
  std::lock_guard lock(k.mutex);
  k.join_ended();
  return k.threads.empty();
}

bool join_all(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  keeper& k = kept();
  std::vector<std::shared_ptr<wacom_thread_run>> running;
  {
    std::lock_guard lock(k.mutex);
    k.join_ended();
    for (const kept_thread& kept : k.threads)
      if (kept.thread.get_id() != std::this_thread::get_id()) running.push_back(kept.run);
  }
  for (const auto& run : running) {
    const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{});
    run->wait_ended(std::chrono::duration_cast<std::chrono::milliseconds>(left));
  }
  return all_joined();
}

}  // namespace websocket::applications::vtpadserver::wacom_threads
