#include "program/termination_signals.hpp"

#include <pthread.h>

#include <csignal>

namespace websocket::applications::vtpadserver {

namespace {

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

termination_signals::termination_signals(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)), signals_(io_context_, SIGINT, SIGTERM) {
  wait();
  const sigset_t set = termination_set();
  thread_ = std::thread([this, set] {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    io_context_.run();
  });
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

termination_signals::~termination_signals() {
  io_context_.stop();
  thread_.join();
}

void termination_signals::wait() {
  signals_.async_wait([this](const boost::system::error_code& error, int) {
    if (error) return;
    on_signal_();
    wait();
  });
}

}  // namespace websocket::applications::vtpadserver
