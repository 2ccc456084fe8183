// Pad search, open and close through a session.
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
  tptree search(const std::string& subset) {
    return ask(host, request("TOKEN_CMD_SEARCH_FOR_PADS", ",\"TOKEN_PARAM_PAD_SUBSET\":\"" + subset + "\""));
  }
  std::size_t listed(const tptree& response) {
    const auto pads = response.get_child_optional(TOKEN_PARAM_CONNECTED_PADS);
    return pads ? pads->size() : 0;
  }
  pad_host host;
};

// "all" names every serial port.
const char* three_pads =
    "{\"pads\":[{\"type\":11,\"port\":\"COM1\"},{\"type\":1,\"port\":\"COM3\"},{\"type\":15,\"port\":\"COM5\"}]}";

TEST_F(SessionPads, SearchWithoutPadsKeepsThePreviousList) {
  sim::configure(three_pads);
  EXPECT_EQ(listed(search("all")), 3u);
  sim::configure("{\"pads\":[]}");
  const tptree none = search("all");
  EXPECT_EQ(code(none), 0);
  EXPECT_EQ(none.count(TOKEN_PARAM_CONNECTED_PADS), 0u);
  EXPECT_EQ(host.session->pad_infos().size(), 3u);
}

TEST_F(SessionPads, FailingThirdPadStopsTheListing) {
  sim::configure("{\"pads\":[{\"type\":11,\"port\":\"HID\"},{\"type\":12,\"port\":\"HID\"}]}");
  EXPECT_EQ(listed(search("HID")), 2u);
  sim::force("VTDeviceGetCount", 3);  // a third pad that the driver then cannot answer for
  const tptree stopped = search("HID");
  EXPECT_LT(code(stopped), 0);
  EXPECT_EQ(stopped.count(TOKEN_PARAM_CONNECTED_PADS), 0u);
  EXPECT_EQ(stopped.count(TOKEN_PARAM_ERROR_DESCRIPTION), 1u);
  EXPECT_EQ(host.session->pad_infos().size(), 2u);
}

TEST_F(SessionPads, CapabilitiesFromInterface130Only) {
  sim::configure(three_pads);
  ask(host, request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"1.1.0.0\""));
  sim::clear_log();
  const tptree found = search("all");
  ASSERT_EQ(listed(found), 3u);
  EXPECT_EQ(found.get_child(TOKEN_PARAM_CONNECTED_PADS).begin()->second.count(TOKEN_PARAM_PAD_CAPABILITIES), 0u);
  EXPECT_EQ(sim::calls("VTDeviceGetCapabilities"), 0);
}

TEST_F(SessionPads, PortOfThePadOpenedLastIsTriedFirst) {
  sim::configure(three_pads);
  ASSERT_EQ(listed(search("all")), 3u);
  const tptree opened = ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"1\""));
  ASSERT_EQ(code(opened), 0);
  EXPECT_EQ(host.session->com_port(), L"3");
  ASSERT_EQ(code(ask(host, request("TOKEN_CMD_CLOSE_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"1\""))), 0);

  sim::clear_log();
  const tptree only_com3 = search("all");
  EXPECT_EQ(listed(only_com3), 1u);
  EXPECT_EQ(only_com3.get_child(TOKEN_PARAM_CONNECTED_PADS).begin()->second.get<std::wstring>(TOKEN_PARAM_PAD_COM_PORT),
            L"3");
  EXPECT_EQ(sim::logged("VTDeviceSetComPort"), (std::vector<std::string>{"VTDeviceSetComPort(\"3\") = 0"}));

  // Nothing on port 3 any more: the search goes on with "all".
  sim::configure("{\"pads\":[{\"type\":11,\"port\":\"COM1\"}]}");
  const tptree rest = search("all");
  EXPECT_EQ(listed(rest), 1u);
  const auto ports = sim::logged("VTDeviceSetComPort");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], "VTDeviceSetComPort(\"3\") = 0");
  EXPECT_EQ(ports[1], "VTDeviceSetComPort(\"all\") = 0");
}

TEST_F(SessionPads, PadIndexMissingOrNoNumber) {
  sim::configure(three_pads);
  search("all");
  sim::clear_log();
  ask(host, request("TOKEN_CMD_OPEN_PAD"));
  ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"abc\""));
  const auto opens = sim::logged("VTDeviceOpen");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].rfind("VTDeviceOpen(-1, 0)", 0), 0u) << opens[0];
  EXPECT_EQ(opens[1].rfind("VTDeviceOpen(0, 0)", 0), 0u) << opens[1];
}

TEST_F(SessionPads, OpenAnswersByInterfaceVersionAndKeepsAnOpenPad) {
  sim::configure(three_pads);
  search("all");
  ask(host, request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"1.0.0.0\""));
  const tptree old = ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""));
  std::vector<std::wstring> keys;
  for (const auto& [key, value] : old) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_PAD_DISPLAY_WIDTH,
                                             TOKEN_PARAM_PAD_DISPLAY_HEIGHT, TOKEN_PARAM_PAD_SAMPLING_RATE,
                                             TOKEN_PARAM_RETURN_CODE}));
  vt::pad* first = host.session->current_pad();
  ask(host, request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"3.1.0.0\""));
  const tptree again = ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""));
  EXPECT_EQ(host.session->current_pad(), first);  // the pad that was open stays
  EXPECT_EQ(again.get<std::wstring>(TOKEN_PARAM_PAD_X_RESOLUTION), L"1920");
  EXPECT_EQ(again.get<std::wstring>(TOKEN_PARAM_PAD_DIALOG_HEIGHT), L"424");
}

TEST_F(SessionPads, OpenAnswersANegativeGeometryValue) {
  sim::configure(three_pads);
  search("all");
  sim::force("VTDisplayGetHeight", -12);
  const tptree opened = ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""));
  EXPECT_EQ(code(opened), -12);
  EXPECT_EQ(opened.count(TOKEN_PARAM_PAD_DISPLAY_WIDTH), 1u);
  EXPECT_EQ(opened.count(TOKEN_PARAM_PAD_DISPLAY_HEIGHT), 0u);
  EXPECT_NE(host.session->current_pad(), nullptr);  // open and held all the same
}

TEST_F(SessionPads, RefusedCloseKeepsThePadWithEventsOff) {
  sim::configure(three_pads);
  search("all");
  ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""));
  sim::force("VTDeviceClose", -9);
  const tptree refused = ask(host, request("TOKEN_CMD_CLOSE_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""));
  EXPECT_EQ(code(refused), -9);
  EXPECT_NE(host.session->current_pad(), nullptr);
  EXPECT_EQ(host.slot.load(), host.session.get());
  EXPECT_FALSE(vt::writing_to_client_allowed);
  EXPECT_EQ(code(ask(host, request("TOKEN_CMD_CLOSE_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""))), 0);
  EXPECT_EQ(host.session->current_pad(), nullptr);
  EXPECT_EQ(host.slot.load(), nullptr);
}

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
