// Search, open, signing and close when the only pad is a Wacom tablet: every device step goes
// to the Wacom support, which a scripted stand-in plays here.
#include <cstring>
#include <thread>

#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"
#include "signing_fixture.hpp"
#include "utilities/base64.hpp"

namespace signing_test {
namespace {

using namespace vt::tokens;

// What the tablet answers and what was asked of it; outlives the support object, which Wacom
// mode deletes when it ends.
struct tablet_script {
  bool connected = false;
  bool capturing = false;
  int32_t open_result = 0;
  int32_t close_result = 0;
  int32_t capture_result = 0;  // of start, stop and screen set-up
  std::vector<uint8_t> sign_data;
  std::vector<std::string> calls;
  VTEventCallback callback = nullptr;
  void* context = nullptr;
};

class scripted_tablet : public vt::wacom_support {
 public:
  explicit scripted_tablet(tablet_script& script) : s_(script) {}

  int32_t device_count() override { return 1; }
  int32_t open(int32_t index) override {
    s_.calls.push_back("open " + std::to_string(index));
    if (s_.open_result == 0) s_.connected = true;
    return s_.open_result;
  }
  int32_t close() override {
    s_.calls.push_back("close");
    s_.connected = false;
    return s_.close_result;
  }
  bool device_connected() const override { return s_.connected; }
  bool capturing() const override { return s_.capturing; }
  int32_t start_capture() override {
    s_.calls.push_back("start");
    s_.capturing = true;
    return s_.capture_result;
  }
  int32_t stop_capture() override {
    s_.calls.push_back("stop");
    s_.capturing = false;
    return s_.capture_result;
  }
  int32_t cancel_capture() override {
    s_.calls.push_back("cancel");
    s_.capturing = false;
    return s_.capture_result;
  }
  int32_t setup_screen() override {
    s_.calls.push_back("screen");
    return s_.capture_result;
  }
  int32_t sign_data(uint8_t* buffer, int32_t* size) override {
    if (buffer != nullptr) std::memcpy(buffer, s_.sign_data.data(), s_.sign_data.size());
    *size = static_cast<int32_t>(s_.sign_data.size());
    return 0;
  }
  int32_t signature_image(const image_request&, uint8_t*, int32_t* size) override { return *size = 0, 0; }
  int32_t pad_type() const override { return 500; }
  tstring firmware() const override { return L"1.10"; }
  int32_t display_width() const override { return 800; }
  int32_t display_height() const override { return 480; }
  int32_t report_rate() const override { return 200; }
  float x_factor() const override { return 0.5f; }
  float y_factor() const override { return 0.25f; }
  void set_event_callback(VTEventCallback callback, void* context) override {
    s_.callback = callback;
    s_.context = context;
  }

 private:
  tablet_script& s_;
};

class SigningWacom : public Signing {
 protected:
  void SetUp() override {
    Signing::SetUp();
    configure({});  // no pad of the maker's driver
    vt::set_wacom_support_factory([this] { return std::make_unique<scripted_tablet>(tablet_); });
  }
  void TearDown() override {
    session_.reset();
    vt::release_wacom_support();
    vt::set_wacom_support_factory(nullptr);
    Signing::TearDown();
  }

  // An event of the tablet, delivered on a thread of its own as the reader does.
  void tablet_event(uint32_t type, const std::vector<int32_t>& values) {
    ASSERT_NE(tablet_.callback, nullptr);
    std::thread reader([&] {
      tablet_.callback(type, values.data(), static_cast<int32_t>(values.size() * sizeof(int32_t)), tablet_.context);
    });
    reader.join();
  }

  tablet_script tablet_;
};

bool driver_drew_anything() {
  for (const logged_call& call : driver_calls())
    if (call.name.starts_with("VTDisplay") || call.name.starts_with("VTSensor") || call.name.starts_with("VTSignature"))
      return true;
  return false;
}

TEST_F(SigningWacom, TabletIsListedOpenedAndClosedThroughTheWacomSupport) {
  const tptree found = ask("TOKEN_CMD_SEARCH_FOR_PADS");
  ASSERT_EQ(code(found), 0);
  ASSERT_TRUE(vt::wacom_mode());
  const tptree& pad = found.get_child(TOKEN_PARAM_CONNECTED_PADS).begin()->second;
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_COM_PORT), L"0");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_IP_ADDRESS), L"");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_CONNECTION_TYPE), L"1");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_SERIAL_NUMBER), L"0000000000");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_TYPE), L"500");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_FIRMWARE_VERSION), L"1.10");
  EXPECT_EQ(text(pad, TOKEN_PARAM_PAD_CAPABILITIES), L"0");
  for (const char* never : {"VTDeviceGetComPort", "VTDeviceGetIPAddress", "VTDeviceGetConnectionType",
                            "VTDeviceGetInfo", "VTDeviceGetCapabilities"})
    EXPECT_TRUE(driver_calls(never).empty()) << never;

  const tptree opened = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
  EXPECT_EQ(code(opened), 0);
  EXPECT_EQ(text(opened, TOKEN_PARAM_PAD_DISPLAY_WIDTH), L"800");
  EXPECT_EQ(text(opened, TOKEN_PARAM_PAD_SAMPLING_RATE), L"200");
  EXPECT_TRUE(driver_calls("VTDeviceOpen").empty());

  vtpadsim_clear_call_log();
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(tablet_.calls.back(), "close");
  EXPECT_EQ(tablet_.callback, nullptr);
  EXPECT_FALSE(vt::wacom_mode());
  EXPECT_EQ(session_->current_pad(), nullptr);
}

TEST_F(SigningWacom, RefusalsOfTheTabletAreAnsweredMinus25) {
  ASSERT_EQ(search(), 0);
  tablet_.open_result = 3;
  EXPECT_EQ(open(), -25);
  EXPECT_EQ(session_->current_pad(), nullptr);

  tablet_.open_result = 0;
  ASSERT_EQ(open(), 0);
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
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_PAD_ENCRYPTION":"false")")), 0);
  EXPECT_EQ(tablet_.calls, (std::vector<std::string>{"start"}));
  EXPECT_FALSE(driver_drew_anything());

  // The tablet raises hot spots 1, 2 and 3 for OK, retry and cancel.
  for (const auto& [id, event] : {std::pair{1, TOKEN_CMD_SIGNATURE_CONFIRM}, std::pair{2, TOKEN_CMD_SIGNATURE_RETRY},
                                  std::pair{3, TOKEN_CMD_SIGNATURE_CANCEL}}) {
    server_.clear();
    tablet_event(1, {id});
    ASSERT_EQ(server_.count(), 1u);
    EXPECT_EQ(text(server_.last(), TOKEN_CMD), event);
  }
  // Points are scaled by the tablet's factors, after the threefold resolution.
  server_.clear();
  tablet_event(4, {100, 200, 300, 7});
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(text(server_.last(), L"TOKEN_PARAM_POINT.x"), L"150");
  EXPECT_EQ(text(server_.last(), L"TOKEN_PARAM_POINT.y"), L"150");

  tablet_.sign_data = {1, 2, 3, 4};
  const tptree sign_data = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  EXPECT_EQ(code(sign_data), 0);
  EXPECT_EQ(text(sign_data, TOKEN_PARAM_SIGNATURE_SIGN_DATA), utilities::encode_base64(tablet_.sign_data));
  tablet_.sign_data.clear();
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_SIGN_DATA")), -85);

  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_IMAGE")), -85);
  EXPECT_TRUE(driver_calls("VTSignatureSaveAsStreamEx").empty());

  // A page-defined layout cannot be shown on the tablet.
  tablet_.calls.clear();
  const std::string block = R"(,"TOKEN_PARAM_TEXT_LAYOUT":{"TOKEN_PARAM_TEXT_BLOCKS":[)"
                            R"({"TOKEN_PARAM_TEXT":"x","TOKEN_PARAM_WIDTH":"50","TOKEN_PARAM_HEIGHT":"50"}]})";
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", block)), -25);
  EXPECT_TRUE(tablet_.calls.empty());
}

TEST_F(SigningWacom, CaptureCommandsFollowTheTabletsState) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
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
