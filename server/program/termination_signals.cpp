/*
 * Turns SIGINT and SIGTERM into a callback run on a watch thread of its own. The signal set waits
 * inside a private io_context that the thread runs; the calling thread, and threads it creates
 * later, block both signals so they are taken by the watch thread.
 */
#include "program/termination_signals.hpp"

#include <pthread.h>

#include <csignal>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

namespace websocket::applications::vtpadserver {

namespace {

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Lives for the rest of the process; the thread is never joined.
class termination_watch {
 public:
  explicit termination_watch(std::function<void()> on_signal)
      : on_signal_(std::move(on_signal)), signals_(io_context_, SIGINT, SIGTERM) {
    // Armed before the thread starts, so the io_context has work and run does not return at once.
    wait();
    thread_ = std::thread([this] {
      const sigset_t set = termination_set();
      // The thread may inherit the signals blocked, so it unblocks them for itself before running.
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      io_context_.run();
    });
  }

 private:
  void wait() {
    // Each signal runs the callback and arms the next wait; an error, such as a cancelled wait,
    // ends the chain.
    signals_.async_wait([this](const boost::system::error_code& error, int) {
      if (error) return;
      on_signal_();
      wait();
    });
  }

  std::function<void()> on_signal_;
  boost::asio::io_context io_context_;
  boost::asio::signal_set signals_;
  std::thread thread_;
};

}  // namespace

// Only the first call builds the watch and keeps its callback; every call blocks both signals in
// the calling thread.
void watch_termination_signals(std::function<void()> on_signal) {
  // Never destroyed: destroying the signal set would bring the default action back.
  [[maybe_unused]] static const termination_watch* const watch = new termination_watch(std::move(on_signal));
  const sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace websocket::applications::vtpadserver
