// The device requests that API mode answers without an open pad, and its open and close.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "api_fixture.hpp"
#include "pads/apipad.hpp"
#include "test_folders.hpp"

namespace {

using namespace apimode_test;
namespace fs = std::filesystem;

// The members, in order, of a reply that carries only its code; tests compare keys() with it as an
// ordered vector.
const std::vector<std::wstring> bare_reply = {TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE};

class ApiModeDevice : public ApiModeFixture {
 protected:
  void two_pads() {
    sim::configure(
        "{\"pads\":[{\"type\":11,\"port\":\"HID\",\"serial\":\"SN-1\",\"firmware\":\"2.0.3.1\"},"
        "{\"type\":23,\"port\":\"IP=192.168.100.23\",\"serial\":\"SN-2\",\"firmware\":\"4.1.0.0\"}]}");
  }
};

TEST_F(ApiModeDevice, CountAnswersTheNumberAsCodeAndNothingElse) {
  two_pads();
  // The count comes back as the return code, 2 for the two pads, and the driver is asked exactly
  // once.
  const tptree count = ask("TOKEN_CMD_API_DEVICE_GET_COUNT");
  EXPECT_EQ(text(count, TOKEN_PARAM_RETURN_CODE), L"2");
  EXPECT_EQ(keys(count), bare_reply);
  EXPECT_EQ(sim::logged("VTDeviceGetCount"), std::vector<std::string>{"VTDeviceGetCount() = 2"});
}

TEST_F(ApiModeDevice, PadPropertiesStandBeforeTheReplyMembers) {
  two_pads();
  ask("TOKEN_CMD_API_DEVICE_GET_COUNT");
  const tptree info = ask("TOKEN_CMD_API_DEVICE_GET_INFO", param("INDEX", "1"));
  // The pad's serial and type come first, then the usual reply members.
  EXPECT_EQ(keys(info), (std::vector<std::wstring>{TOKEN_PARAM_SERIAL, TOKEN_PARAM_TYPE, TOKEN_TYPE, TOKEN_CMD_ORIGIN,
                                                   TOKEN_PARAM_RETURN_CODE}));
  EXPECT_EQ(text(info, TOKEN_PARAM_SERIAL), L"SN-2");
  EXPECT_EQ(text(info, TOKEN_PARAM_TYPE), L"23");
  EXPECT_EQ(text(info, TOKEN_CMD_ORIGIN), L"TOKEN_CMD_API_DEVICE_GET_INFO");

  const tptree version = ask("TOKEN_CMD_API_DEVICE_GET_VERSION", param("INDEX", "1"));
  EXPECT_EQ(text(version, TOKEN_PARAM_VERSION), L"4.1.0.0");
  EXPECT_EQ(keys(version).front(), TOKEN_PARAM_VERSION);

  const tptree address = ask("TOKEN_CMD_API_DEVICE_GET_IP_ADDRESS", param("INDEX", "1"));
  EXPECT_EQ(text(address, TOKEN_PARAM_IPADDRESS), L"192.168.100.23");
  EXPECT_EQ(code(address), 0);

  // Connection type and COM port come back as the code: 2 for pad 1, 0 for the HID pad 0.
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DEVICE_GET_CONNECTION_TYPE", param("INDEX", "1"))), 2);
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DEVICE_GET_COM_PORT", param("INDEX", "0"))), 0);
}

TEST_F(ApiModeDevice, FailuresCarryTheDriverCodeWithoutResultKeys) {
  two_pads();
  ask("TOKEN_CMD_API_DEVICE_GET_COUNT");
  for (const char* cmd : {"TOKEN_CMD_API_DEVICE_GET_INFO", "TOKEN_CMD_API_DEVICE_GET_VERSION",
                          "TOKEN_CMD_API_DEVICE_GET_IP_ADDRESS", "TOKEN_CMD_API_DEVICE_GET_COM_PORT"}) {
    // Index 5 is beyond both pads; each request passes on the driver's -4 with an error
    // description and no result member.
    const tptree reply = ask(cmd, param("INDEX", "5"));
    EXPECT_EQ(code(reply), -4) << cmd;
    EXPECT_EQ(keys(reply), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE,
                                                      TOKEN_PARAM_ERROR_DESCRIPTION}))
        << cmd;
    EXPECT_FALSE(text(reply, TOKEN_PARAM_ERROR_DESCRIPTION).empty()) << cmd;
  }
  // Without an index the driver is asked for pad -1.
  sim::clear_log();
  ask("TOKEN_CMD_API_DEVICE_GET_CONNECTION_TYPE");
  // rfind at position 0 tests for a prefix, so the logged result after the call is ignored.
  EXPECT_EQ(sim::logged("VTDeviceGetConnectionType").at(0).rfind("VTDeviceGetConnectionType(-1)", 0), 0u);
}

TEST_F(ApiModeDevice, CapabilitiesFromInterface160Only) {
  host.set_version(L"1.5.0.0");
  const tptree early = ask("TOKEN_CMD_API_DEVICE_GET_CAPABILITIES", param("INDEX", "0"));
  EXPECT_EQ(code(early), -25);
  EXPECT_EQ(early.count(TOKEN_PARAM_ERROR_DESCRIPTION), 1u);
  EXPECT_EQ(sim::calls("VTDeviceGetCapabilities"), 0);

  host.set_version(L"1.6.0.0");
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DEVICE_GET_CAPABILITIES", param("INDEX", "0"))), 0x40);
}

TEST_F(ApiModeDevice, ComPortFromThePageUnlessPadConfigNamesOne) {
  ask("TOKEN_CMD_API_DEVICE_SET_COM_PORT", param("PORT_LIST", "COM3;HID"));
  // Without PORT_LIST the driver is given "-1".
  ask("TOKEN_CMD_API_DEVICE_SET_COM_PORT");
  EXPECT_EQ(sim::logged("VTDeviceSetComPort"),
            (std::vector<std::string>{"VTDeviceSetComPort(\"COM3;HID\") = 0", "VTDeviceSetComPort(\"-1\") = 0"}));

  const fs::path root = test_support::fresh_folder("apimode-padconfig");
  ASSERT_FALSE(root.empty());
  const fs::path folder = root / "Vantorel" / "VTPadServer";
  fs::create_directories(folder);
  // A SerialPorts entry in PadConfig.ini under APPDATA overrides the page's list, upper-cased:
  // com7 reaches the driver as COM7.
  std::ofstream(folder / "PadConfig.ini") << "[CurrentUser]\nSerialPorts=com7\n";
  ::setenv("APPDATA", root.c_str(), 1);
  sim::clear_log();
  ask("TOKEN_CMD_API_DEVICE_SET_COM_PORT", param("PORT_LIST", "HID"));
  EXPECT_EQ(sim::logged("VTDeviceSetComPort"), std::vector<std::string>{"VTDeviceSetComPort(\"COM7\") = 0"});
  fs::remove_all(root);
}

TEST_F(ApiModeDevice, OpenErasesUnlessTheParameterSaysFalse) {
  const struct {
    const char* erase;  // null: no parameter
    int expected;
  } cases[] = {{"false", 0}, {"FALSE", 0}, {"True", 1}, {"yes", 1}, {"", 1}, {nullptr, 1}};
  for (const auto& c : cases) {
    ask("TOKEN_CMD_API_DEVICE_GET_COUNT");
    sim::clear_log();
    const tptree opened =
        ask("TOKEN_CMD_API_DEVICE_OPEN", param("INDEX", "0") + (c.erase ? param("ERASE_DISPLAY", c.erase) : ""));
    EXPECT_EQ(keys(opened), bare_reply);
    EXPECT_EQ(code(opened), 0);
    EXPECT_EQ(sim::logged("VTDeviceOpen").at(0), "VTDeviceOpen(0, " + std::to_string(c.expected) + ") = 0")
        << (c.erase ? c.erase : "(none)");
    // Each case closes again, so the next open starts with no pad.
    ASSERT_EQ(code(ask("TOKEN_CMD_API_DEVICE_CLOSE", param("INDEX", "0"))), 0);
  }
}

TEST_F(ApiModeDevice, OpenBuildsAnApiPadThatCloseRemoves) {
  ask("TOKEN_CMD_API_DEVICE_GET_COUNT");
  ASSERT_EQ(code(ask("TOKEN_CMD_API_DEVICE_OPEN", param("INDEX", "0"))), 0);
  // A successful open makes an apipad current, puts the session in the shared slot and allows
  // writing to the client.
  auto* opened = dynamic_cast<vt::apipad*>(host.session->current_pad());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(host.slot.load(), host.session.get());
  EXPECT_TRUE(vt::writing_to_client_allowed);

  // Opening again keeps the pad.
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DEVICE_OPEN", param("INDEX", "0"))), 0);
  EXPECT_EQ(host.session->current_pad(), opened);

  sim::clear_log();
  const tptree closed = ask("TOKEN_CMD_API_DEVICE_CLOSE", param("INDEX", "0"));
  EXPECT_EQ(code(closed), 0);
  EXPECT_EQ(keys(closed), bare_reply);
  EXPECT_EQ(host.session->current_pad(), nullptr);
  EXPECT_EQ(host.slot.load(), nullptr);
  EXPECT_FALSE(vt::writing_to_client_allowed);
  // The request's close, then one by each of the three destructors.
  EXPECT_EQ(sim::calls("VTDeviceClose"), 4);
  // Closing also clears the driver callback.
  EXPECT_EQ(sim::logged("VTControlSetCallback").back(), "VTControlSetCallback(null, null) = 0");

  // With the pad gone, API requests get -5, as with no pad at all.
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DISPLAY_ERASE")), -5);
}

TEST_F(ApiModeDevice, FailedOpenOrCloseLeavesThingsAsTheyAre) {
  ask("TOKEN_CMD_API_DEVICE_GET_COUNT");
  sim::force("VTDeviceOpen", -7);
  const tptree refused = ask("TOKEN_CMD_API_DEVICE_OPEN", param("INDEX", "0"));
  // The driver's code is passed on with a description, and no pad or slot is set.
  EXPECT_EQ(code(refused), -7);
  EXPECT_EQ(refused.count(TOKEN_PARAM_ERROR_DESCRIPTION), 1u);
  EXPECT_EQ(host.session->current_pad(), nullptr);
  EXPECT_EQ(host.slot.load(), nullptr);

  ASSERT_EQ(code(ask("TOKEN_CMD_API_DEVICE_OPEN", param("INDEX", "0"))), 0);
  vt::pad* opened = host.session->current_pad();
  sim::force("VTDeviceClose", -1);
  // A failed close keeps the pad and the slot as they were.
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DEVICE_CLOSE", param("INDEX", "0"))), -1);
  EXPECT_EQ(host.session->current_pad(), opened);
  EXPECT_EQ(host.slot.load(), host.session.get());
}

TEST_F(ApiModeDevice, AnotherSessionHoldingThePadIsAnswered6) {
  open_api_pad();
  // A second session shares the server, module and slot while the first holds the pad; its frames
  // go straight to from_client, since ask speaks for host.session.
  test_session other(&host.server, &host.module, &host.slot);
  for (const char* cmd : {"TOKEN_CMD_API_DEVICE_GET_COUNT", "TOKEN_CMD_API_DEVICE_OPEN", "TOKEN_CMD_API_DEVICE_CLOSE",
                          "TOKEN_CMD_API_DISPLAY_ERASE"}) {
    host.server.clear();
    vt::dataframe frame;
    const std::string json = request(cmd, param("INDEX", "0"));
    frame.payload.assign(json.begin(), json.end());
    other.from_client(frame);
    ASSERT_EQ(host.server.count(), 1u) << cmd;
    // Every request, even the count, is refused with -6 before reaching the driver.
    EXPECT_EQ(code(host.server.last()), -6) << cmd;
  }
  EXPECT_EQ(sim::calls("VTDeviceGetCount") + sim::calls("VTDeviceOpen") + sim::calls("VTDeviceClose") +
                sim::calls("VTDisplayErase"),
            0);
  EXPECT_NE(host.session->current_pad(), nullptr);
}

TEST_F(ApiModeDevice, OtherRequestsNeedAPadAndOnlyRequestsAreAnswered) {
  const tptree missing = ask("TOKEN_CMD_API_SIGNATURE_START");
  // API requests other than the device ones need an open pad; the reply still names the request.
  EXPECT_EQ(code(missing), -5);
  EXPECT_EQ(text(missing, TOKEN_CMD_ORIGIN), L"TOKEN_CMD_API_SIGNATURE_START");
  EXPECT_EQ(sim::calls("VTSignatureStart"), 0);

  host.server.clear();
  vt::dataframe frame;
  const std::string json = "{\"TOKEN_TYPE\":\"TOKEN_TYPE_RESPONSE\",\"TOKEN_CMD\":\"TOKEN_CMD_API_DEVICE_GET_COUNT\"}";
  frame.payload.assign(json.begin(), json.end());
  host.session->from_client(frame);
  // A message of type response gets no answer and reaches no driver call.
  EXPECT_EQ(host.server.count(), 0u);
  EXPECT_EQ(sim::calls("VTDeviceGetCount"), 0);
}

}  // namespace
