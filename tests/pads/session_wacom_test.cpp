// A Wacom tablet through a session, with a stand-in for the Wacom support: the branches that
// the pad requests take in Wacom mode.
#include <gtest/gtest.h>

#include "fake_wacom.hpp"
#include "pad_fixture.hpp"
#include "protocol/tokens.hpp"

namespace {

using namespace pads_test;
using namespace vt::tokens;

TEST(SessionWacom, TabletIsListedOpenedSignedAndClosed) {
  // The driver is set up with no pads, so the search can only find the tablet.
  sim::configure("{\"pads\":[]}");
  wacom_installed wacom;
  wacom.record.tablets = 1;
  pad_host host;

  const tptree found = ask(host, request("TOKEN_CMD_SEARCH_FOR_PADS", ",\"TOKEN_PARAM_PAD_SUBSET\":\"HID\""));
  EXPECT_EQ(code(found), 0);
  const tptree& tablet = found.get_child(TOKEN_PARAM_CONNECTED_PADS).begin()->second;
  // The tablet's listing has fixed values: COM port "0", no IP address, connection type 1, type
  // 300, firmware 1.02 and capabilities 0.
  EXPECT_EQ(tablet.get<std::wstring>(TOKEN_PARAM_PAD_COM_PORT), L"0");
  EXPECT_EQ(tablet.get<std::wstring>(TOKEN_PARAM_PAD_IP_ADDRESS), L"");
  EXPECT_EQ(tablet.get<std::wstring>(TOKEN_PARAM_PAD_CONNECTION_TYPE), L"1");
  EXPECT_EQ(tablet.get<std::wstring>(TOKEN_PARAM_PAD_SERIAL_NUMBER), L"0000000000");
  EXPECT_EQ(tablet.get<std::wstring>(TOKEN_PARAM_PAD_TYPE), L"300");
  EXPECT_EQ(tablet.get<std::wstring>(TOKEN_PARAM_PAD_FIRMWARE_VERSION), L"1.02");
  EXPECT_EQ(tablet.get<std::wstring>(TOKEN_PARAM_PAD_CAPABILITIES), L"0");

  const tptree opened = ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""));
  EXPECT_EQ(code(opened), 0);
  EXPECT_EQ(opened.get<std::wstring>(TOKEN_PARAM_PAD_DISPLAY_WIDTH), L"320");
  EXPECT_EQ(opened.get<std::wstring>(TOKEN_PARAM_PAD_SAMPLING_RATE), L"200");

  const std::string block =
      ",\"TOKEN_PARAM_TEXT_LAYOUT\":{\"TOKEN_PARAM_TEXT_BLOCKS\":[{\"TOKEN_PARAM_TEXT\":\"x\","
      "\"TOKEN_PARAM_WIDTH\":\"50\",\"TOKEN_PARAM_HEIGHT\":\"50\"}]}";
  // In this mode a start with a text layout is refused with -25.
  EXPECT_EQ(code(ask(host, request("TOKEN_CMD_SIGNATURE_START", block))), -25);
  wacom.record.calls.clear();
  // The recorded calls are cleared first, so a plain start must record "start" and nothing else.
  EXPECT_EQ(code(ask(host, request("TOKEN_CMD_SIGNATURE_START"))), 0);
  EXPECT_EQ(wacom.record.calls, std::vector<std::string>{"start"});

  // The tablet's buttons come as the ids 1 (OK), 2 (retry) and 3 (cancel).
  host.server.clear();
  // The events are delivered straight to the current pad. Ids 1 and 3 become confirm and cancel,
  // in that order.
  deliver(1, {1}, host.session->current_pad());
  deliver(1, {3}, host.session->current_pad());
  ASSERT_EQ(host.server.count(), 2u);
  EXPECT_EQ(host.server.message(0).get<std::wstring>(TOKEN_CMD), TOKEN_CMD_SIGNATURE_CONFIRM);
  EXPECT_EQ(host.server.message(1).get<std::wstring>(TOKEN_CMD), TOKEN_CMD_SIGNATURE_CANCEL);

  // The signature image is refused with -85 in this mode.
  EXPECT_EQ(code(ask(host, request("TOKEN_CMD_SIGNATURE_IMAGE"))), -85);
  EXPECT_EQ(code(ask(host, request("TOKEN_CMD_CLOSE_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""))), 0);
  EXPECT_FALSE(vt::wacom_mode());
  EXPECT_TRUE(wacom.record.destroyed);
  EXPECT_EQ(host.session->current_pad(), nullptr);
}

}  // namespace
