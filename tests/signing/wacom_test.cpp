// Search, open, signing and close when the only pad is a Wacom tablet: every device step goes
// to the Wacom support, which a stand-in plays here.
#include <thread>

#include "../pads/fake_wacom.hpp"
#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"
#include "signing_fixture.hpp"
#include "utilities/base64.hpp"

namespace signing_test {
namespace {

using namespace vt::tokens;

using tablet_record = pads_test::wacom_record;

// Runs the Signing steps with no pad of the maker's driver configured and one tablet reported, so
// the search finds only the tablet. tablet_ records every call the Wacom support receives and
// holds the results it returns; tests set those results before they ask the server.
class SigningWacom : public Signing {
 protected:
  // The factory is installed after the base setup, and each support it builds shares tablet_ by
  // reference. Because the lambda captures this, the factory has to be cleared before the fixture
  // is destroyed, which TearDown does.
  void SetUp() override {
    Signing::SetUp();
    configure({});  // no pad of the maker's driver
    tablet_.tablets = 1;
    vt::set_wacom_support_factory([this] { return std::make_unique<pads_test::fake_wacom>(tablet_); });
  }
  // The session goes first, so any pad it holds is let go while the Wacom support still exists.
  // Clearing the factory afterwards keeps a later test from building a support bound to this
  // fixture's tablet_.
  void TearDown() override {
    session_.reset();
    vt::release_wacom_support();
    vt::set_wacom_support_factory(nullptr);
    Signing::TearDown();
  }

  // An event of the tablet, delivered on a thread of its own as the reader does.
  void tablet_event(uint32_t type, const std::vector<int32_t>& values) {
    // ASSERT in a void helper only leaves this helper. A null callback means nothing is registered
    // with the tablet, so the event would have nowhere to go.
    ASSERT_NE(tablet_.callback, nullptr);
    // The lambda captures values by reference, which is valid only because join waits before
    // values goes out of scope. The size is passed in bytes: four values give 16.
    std::thread reader([&] {
      tablet_.callback(type, values.data(), static_cast<int32_t>(values.size() * sizeof(int32_t)), tablet_.context);
    });
    reader.join();
  }

  tablet_record tablet_;
};

// True if any logged call belongs to the driver's display, sensor or signature families. Signing
// on the tablet must leave all of them untouched.
bool driver_drew_anything() {
  for (const logged_call& call : driver_calls())
    if (call.name.starts_with("VTDisplay") || call.name.starts_with("VTSensor") || call.name.starts_with("VTSignature"))
      return true;
  return false;
}

TEST_F(SigningWacom, TabletIsListedOpenedAndClosedThroughTheWacomSupport) {
  const tptree found = ask("TOKEN_CMD_SEARCH_FOR_PADS");
  ASSERT_EQ(code(found), 0);
  // The search by itself switches into Wacom mode, before any pad is opened.
  ASSERT_TRUE(vt::wacom_mode());
  const tptree& pad = found.get_child(TOKEN_PARAM_CONNECTED_PADS).begin()->second;
  // These listed values are fixed for the tablet, and none of the driver's device queries below is
  // made to get them.
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_COM_PORT), L"0");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_IP_ADDRESS), L"");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_CONNECTION_TYPE), L"1");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_SERIAL_NUMBER), L"0000000000");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_TYPE), L"300");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_FIRMWARE_VERSION), L"1.02");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_CAPABILITIES), L"0");
  for (const char* never : {"VTDeviceGetComPort", "VTDeviceGetIPAddress", "VTDeviceGetConnectionType",
                            "VTDeviceGetInfo", "VTDeviceGetCapabilities"})
    EXPECT_TRUE(driver_calls(never).empty()) << never;

  const tptree opened = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
  EXPECT_EQ(code(opened), 0);
  EXPECT_EQ(text(opened, TOKEN_PARAM_PAD_DISPLAY_WIDTH), L"320");
  EXPECT_EQ(text(opened, TOKEN_PARAM_PAD_SAMPLING_RATE), L"200");
  EXPECT_TRUE(driver_calls("VTDeviceOpen").empty());

  vtpadsim_clear_call_log();
  EXPECT_EQ(close(), 0);
  // Closing reaches the tablet as its last call. It then drops the callback, leaves Wacom mode,
  // destroys the support and clears the session's pad.
  EXPECT_EQ(tablet_.calls.back(), "close");
  EXPECT_EQ(tablet_.callback, nullptr);
  EXPECT_FALSE(vt::wacom_mode());
  EXPECT_TRUE(tablet_.destroyed);
  EXPECT_EQ(session_->current_pad(), nullptr);
}

TEST_F(SigningWacom, RefusalsOfTheTabletAreAnsweredMinus25) {
  ASSERT_EQ(search(), 0);
  // Any nonzero open result, 3 here, is answered -25 and leaves no pad held.
  tablet_.open_result = 3;
  EXPECT_EQ(open(), -25);
  EXPECT_EQ(session_->current_pad(), nullptr);

  tablet_.open_result = 0;
  ASSERT_EQ(open(), 0);
  // A refused close also answers -25; the lines below show what survives it.
  tablet_.close_result = 1;
  EXPECT_EQ(close(), -25);
  // The pad stays held, and Wacom mode has ended all the same.
  EXPECT_NE(session_->current_pad(), nullptr);
  EXPECT_FALSE(vt::wacom_mode());
}

TEST_F(SigningWacom, SigningUsesTheTabletsButtonsAndCapture) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  vtpadsim_clear_call_log();
  tablet_.calls.clear();
  // With encryption off, the start reaches the tablet as exactly one "start" call.
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_PAD_ENCRYPTION":"false")")), 0);
  EXPECT_EQ(tablet_.calls, (std::vector<std::string>{"start"}));
  EXPECT_FALSE(driver_drew_anything());

  // The tablet raises hot spots 1, 2 and 3 for OK, retry and cancel.
  for (const auto& [id, event] : {std::pair{1, TOKEN_CMD_SIGNATURE_CONFIRM}, std::pair{2, TOKEN_CMD_SIGNATURE_RETRY},
                                  std::pair{3, TOKEN_CMD_SIGNATURE_CANCEL}}) {
    // server_ is cleared for each hot spot so count() sees only the one message that the type-1
    // event produced.
    server_.clear();
    tablet_event(1, {id});
    ASSERT_EQ(server_.count(), 1u);
    EXPECT_EQ(text(server_.last(), TOKEN_CMD), event);
  }
  // Points are scaled by the tablet's factors, after the threefold resolution.
  server_.clear();
  // Event type 4 is a pen point and gives exactly one server message. Its coordinates are compared
  // as the strings the server writes, so truncation is visible.
  tablet_event(4, {100, 200, 300, 7});
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(text(server_.last(), L"TOKEN_PARAM_POINT.x"), L"18");  // 300 * 0.0625 = 18.75, truncated
  EXPECT_EQ(text(server_.last(), L"TOKEN_PARAM_POINT.y"), L"75");

  tablet_.sign_data = {1, 2, 3, 4};
  const tptree sign_data = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  EXPECT_EQ(code(sign_data), 0);
  // Sign data is the tablet's bytes, base64-encoded. An empty buffer answers -85.
  EXPECT_EQ(text(sign_data, TOKEN_PARAM_SIGNATURE_SIGN_DATA), utilities::encode_base64(tablet_.sign_data));
  tablet_.sign_data.clear();
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_SIGN_DATA")), -85);

  // The image is refused with -85 as well, and it never falls back to the driver's image call.
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_IMAGE")), -85);
  EXPECT_TRUE(driver_calls("VTSignatureSaveAsStreamEx").empty());

  // A page-defined layout cannot be shown on the tablet.
  tablet_.calls.clear();
  const std::string block = R"(,"TOKEN_PARAM_TEXT_LAYOUT":{"TOKEN_PARAM_TEXT_BLOCKS":[)"
                            R"({"TOKEN_PARAM_TEXT":"x","TOKEN_PARAM_WIDTH":"50","TOKEN_PARAM_HEIGHT":"50"}]})";
  // The layout request is refused with -25 before anything reaches the tablet, so not even "start"
  // is called.
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", block)), -25);
  EXPECT_TRUE(tablet_.calls.empty());
}

TEST_F(SigningWacom, CaptureCommandsFollowTheTabletsState) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  // Each row sets the tablet's connection, capture state and result, sends one command, and checks
  // the answer and the exact tablet calls. While disconnected nothing is called: confirm answers
  // 11 and the others -25. While capturing, confirm sends "stop" and answers 0 even when the
  // result is 4, while stop answers -25 for that result. Cancel passes -4 through unchanged, and
  // retry calls "screen" while capturing but "start" otherwise.
  const struct {
    bool connected, capturing;
    int32_t tablet_result;
    const char* cmd;
    int expected;
    std::vector<std::string> calls;
  } cases[] = {
      {false, false, 0, "TOKEN_CMD_SIGNATURE_STOP", -25, {}},
      {false, false, 0, "TOKEN_CMD_SIGNATURE_CONFIRM", 11, {}},
      {false, false, 0, "TOKEN_CMD_SIGNATURE_RETRY", -25, {}},
      {false, false, 0, "TOKEN_CMD_SIGNATURE_CANCEL", -25, {}},
      {true, true, 0, "TOKEN_CMD_SIGNATURE_STOP", 0, {"stop"}},
      {true, true, 4, "TOKEN_CMD_SIGNATURE_STOP", -25, {"stop"}},
      {true, true, 4, "TOKEN_CMD_SIGNATURE_CONFIRM", 0, {"stop"}},
      {true, true, 0, "TOKEN_CMD_SIGNATURE_RETRY", 0, {"screen"}},
      {true, false, 0, "TOKEN_CMD_SIGNATURE_RETRY", 0, {"start"}},
      {true, false, 2, "TOKEN_CMD_SIGNATURE_RETRY", -25, {"start"}},
      {true, true, 0, "TOKEN_CMD_SIGNATURE_CANCEL", 0, {"cancel"}},
      {true, true, -4, "TOKEN_CMD_SIGNATURE_CANCEL", -4, {"cancel"}},
  };
  for (const auto& c : cases) {
    // Names the command and the state in any failure, since the rows share one loop.
    SCOPED_TRACE(std::string(c.cmd) + (c.connected ? " connected" : "") + (c.capturing ? " capturing" : ""));
    tablet_.connected = c.connected;
    tablet_.capturing = c.capturing;
    tablet_.capture_result = c.tablet_result;
    tablet_.calls.clear();
    EXPECT_EQ(code(ask(c.cmd)), c.expected);
    EXPECT_EQ(tablet_.calls, c.calls);
  }
}

}  // namespace
}  // namespace signing_test
