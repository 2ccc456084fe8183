#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "program/program_state.hpp"

namespace vt = websocket::applications::vtpadserver;

// An attempt that fails unwinds its I/O service before anything can run in a catch block; a
// close request in that moment must find the service withdrawn, not destroyed (ASan would
// report the read of the freed service).
TEST(ServerProgramState, FailedAttemptWithdrawsItsServiceBeforeItIsDestroyed) {
  vt::program_state state;
  // Destroyed last, after the service: the moment between the failure and any catch block.
  struct close_request_in_the_gap {
    vt::program_state& state;
    ~close_request_in_the_gap() { state.request_close(); }
  };
  try {
    const close_request_in_the_gap closing{state};
    boost::asio::io_context io_context;
    const vt::published_io_context published(state, io_context);
    ASSERT_TRUE(published);
    throw std::runtime_error("bind: address in use");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state.close_requested());
  boost::asio::io_context next;
  EXPECT_FALSE(vt::published_io_context(state, next)) << "no attempt after a close request";
}

TEST(ServerProgramState, CloseRequestStopsThePublishedService) {
  vt::program_state state;
  boost::asio::io_context io_context;
  const vt::published_io_context published(state, io_context);
  ASSERT_TRUE(published);
  state.request_close();
  EXPECT_TRUE(io_context.stopped());
}
