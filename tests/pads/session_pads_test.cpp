// A pad that goes while a session holds it open.
#include <gtest/gtest.h>

#include "pad_fixture.hpp"
#include "protocol/tokens.hpp"

namespace {

using namespace pads_test;
using namespace vt::tokens;

class SessionPads : public ::testing::Test {
 protected:
  void SetUp() override {
    // No PadConfig.ini can decide the ports here.
    ::setenv("PROGRAMDATA", "/nonexistent-programdata", 1);
    ::setenv("APPDATA", "/nonexistent-appdata", 1);
  }
  void TearDown() override {
    host.session.reset();
    ::unsetenv("PROGRAMDATA");
    ::unsetenv("APPDATA");
  }
  // The subset is passed as TOKEN_PARAM_PAD_SUBSET; "all" searches every serial port the simulator
  // lists.
  tptree search(const std::string& subset) {
    return ask(host, request("TOKEN_CMD_SEARCH_FOR_PADS", ",\"TOKEN_PARAM_PAD_SUBSET\":\"" + subset + "\""));
  }
  pad_host host;
};

// "all" names every serial port.
const char* three_pads =
    "{\"pads\":[{\"type\":11,\"port\":\"COM1\"},{\"type\":1,\"port\":\"COM3\"},{\"type\":15,\"port\":\"COM5\"}]}";

// The simulator unplugs pad 1 on its own driver thread. The wait gives it up to 5000 ms to deliver
// the event before the test looks at the single DISCONNECT message. A start request then returns
// -5, the same code that another session is told when no pad is held.
TEST_F(SessionPads, UnpluggedPadIsReportedAndTheSessionHasNoPadAfterwards) {
  sim::configure(three_pads);
  search("all");
  ASSERT_EQ(code(ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"1\""))), 0);
  host.server.clear();
  ASSERT_EQ(vtpadsim_disconnect(1), 0);
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  ASSERT_EQ(host.server.count(), 1u);
  EXPECT_EQ(host.server.last().get<std::wstring>(TOKEN_CMD), TOKEN_CMD_DISCONNECT);
  EXPECT_EQ(host.server.last().get<std::wstring>(TOKEN_PARAM_PAD_INDEX), L"1");
  EXPECT_EQ(host.session->current_pad(), nullptr);
  EXPECT_EQ(host.slot.load(), nullptr);
  EXPECT_EQ(code(ask(host, request("TOKEN_CMD_SIGNATURE_START"))), -5);
}

}  // namespace
