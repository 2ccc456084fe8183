// SIGINT and SIGTERM for the whole life of the program, not only while a listener runs: a
// signal during the preparation, between attempts or in the back-off wait must still remove
// the Firefox exceptions and the proxy bypass entry on the way out.
#pragma once

#include <functional>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

namespace websocket::applications::vtpadserver {

class termination_signals {
 public:
  // `on_signal` runs on a thread of its own, once per signal. The two signals stay blocked on
  // the calling thread and on every thread it starts later, so they interrupt no system call
  // of the program's own threads.
  explicit termination_signals(std::function<void()> on_signal);
  ~termination_signals();
  termination_signals(const termination_signals&) = delete;
  termination_signals& operator=(const termination_signals&) = delete;

 private:
  void wait();

  std::function<void()> on_signal_;
  boost::asio::io_context io_context_;
  boost::asio::signal_set signals_;
  std::thread thread_;
};

}  // namespace websocket::applications::vtpadserver
