// A page's session when the only pad is a simulated Wacom tablet: the search finds no pad of the
// maker's driver but the tablet, and open, signing and close go through the Wacom support
// that the core installs at start-up.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"
#include "recording_server.hpp"
#include "session/session.hpp"
#include "signature_import.hpp"
#include "utilities/base64.hpp"
#include "vtpadsim_control.h"
#include "wacom/wacom_bridge.hpp"
#include "wacom_fixture.hpp"

namespace wacom_test {
namespace {

namespace vt = websocket::applications::vtpadserver;

class WacomSession : public WacomTest {
 protected:
  void SetUp() override {
    WacomTest::SetUp();
    std::filesystem::create_directories(config_folder_);
    ::setenv("PROGRAMDATA", config_folder_.c_str(), 1);
    ::setenv("APPDATA", config_folder_.c_str(), 1);
    vtpadsim_reset();
    ASSERT_EQ(vtpadsim_configure_json(R"({"pads":[]})"), 0);  // no pad of the maker's driver
  }
  void TearDown() override {
    session_.reset();
    vt::release_wacom_support();
    vtpadsim_reset();
    std::filesystem::remove_all(config_folder_);
    WacomTest::TearDown();
  }

  tptree ask(const std::string& cmd, const std::string& params = "") {
    server_.clear();
    session_->from_client(vtpad_test::text_frame(R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")" + cmd +
                                                 "\"" + params + "}"));
    if (server_.count() == 0) {
      ADD_FAILURE() << "no answer to " << cmd;
      return tptree();
    }
    return server_.last();
  }
  static int code(const tptree& response) {
    return std::stoi(response.get<std::wstring>(L"TOKEN_PARAM_RETURN_CODE", L"9999"));
  }
  static std::wstring text(const tptree& tree, const std::wstring& path) {
    return tree.get<std::wstring>(path, L"<none>");
  }
  // What the session sent while the reader handled these samples.
  std::vector<tptree> sent_for(const std::vector<wgsssim_pen_sample>& samples) {
    server_.clear();
    pen(samples);
    std::vector<tptree> sent;
    for (std::size_t i = 0; i < server_.count(); ++i) sent.push_back(server_.message(i));
    return sent;
  }

  const std::filesystem::path config_folder_ =
      std::filesystem::path(std::getenv("VTPAD_TEST_OUTPUT")) / ("wacom-config-" + std::to_string(::getpid()));
  vtpad_test::recording_server server_;
  HINSTANCE module_ = nullptr;
  vt::opened_device_slot slot_{nullptr};
  std::unique_ptr<vt::session> session_ = std::make_unique<vt::session>(&server_, &module_, &slot_);
};

TEST_F(WacomSession, NoTabletAndNoPadLeavesNoSupportBehind) {
  const tptree found = ask("TOKEN_CMD_SEARCH_FOR_PADS");
  EXPECT_EQ(code(found), 0);
  EXPECT_EQ(found.get_child(L"TOKEN_PARAM_CONNECTED_PADS", tptree()).size(), 0u);
  EXPECT_FALSE(vt::wacom_mode());
}

TEST_F(WacomSession, TabletIsFoundOpenedSignedOnAndClosed) {
  tablets("161:sensor_x=6400,sensor_y=4800;163");
  const tptree found = ask("TOKEN_CMD_SEARCH_FOR_PADS");
  ASSERT_EQ(code(found), 0);
  ASSERT_TRUE(vt::wacom_mode());
  ASSERT_NE(dynamic_cast<vt::wacom_bridge*>(vt::wacom_bridge_instance()), nullptr) << "installed at start-up";
  const auto& pads = found.get_child(L"TOKEN_PARAM_CONNECTED_PADS");
  ASSERT_EQ(pads.size(), 1u);
  const tptree& pad = pads.begin()->second;
  EXPECT_EQ(text(pad, L"TOKEN_PARAM_PAD_TYPE"), L"500");
  EXPECT_EQ(text(pad, L"TOKEN_PARAM_PAD_FIRMWARE_VERSION"), L"1.5");
  EXPECT_EQ(text(pad, L"TOKEN_PARAM_PAD_SERIAL_NUMBER"), L"0000000000");

  const tptree opened = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
  ASSERT_EQ(code(opened), 0);
  EXPECT_EQ(text(opened, L"TOKEN_PARAM_PAD_DISPLAY_WIDTH"), L"640");
  EXPECT_EQ(text(opened, L"TOKEN_PARAM_PAD_DISPLAY_HEIGHT"), L"480");
  EXPECT_EQ(text(opened, L"TOKEN_PARAM_PAD_SAMPLING_RATE"), L"200");

  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_PAD_ENCRYPTION":"false")")), 0);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_SIGN_DATA")), -85);  // during the capture

  // A stroke, in sensor units; the page gets display pixels times three.
  const auto stroke = sent_for({{1, 1, 300, 1000, 2000}, {1, 1, 400, 1010, 2020}, {1, 0, 0, 1020, 2040}});
  ASSERT_EQ(stroke.size(), 3u);
  const auto page = [](int32_t v) { return std::to_wstring(static_cast<int32_t>(static_cast<float>(v * 3) * 0.1f)); };
  const std::wstring pressures[] = {L"0", L"1", L"1"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text(stroke[i], L"TOKEN_CMD"), L"TOKEN_CMD_SIGNATURE_POINT");
    EXPECT_EQ(text(stroke[i], L"TOKEN_PARAM_POINT.x"), page(1000 + 10 * static_cast<int32_t>(i)));
    EXPECT_EQ(text(stroke[i], L"TOKEN_PARAM_POINT.y"), page(2000 + 20 * static_cast<int32_t>(i)));
    EXPECT_EQ(text(stroke[i], L"TOKEN_PARAM_POINT.p"), pressures[i]);
  }

  // The screen's three buttons: OK, retry, cancel from left to right along the bottom.
  const std::pair<uint16_t, const wchar_t*> buttons[] = {
      {1000, L"TOKEN_CMD_SIGNATURE_CONFIRM"}, {3200, L"TOKEN_CMD_SIGNATURE_RETRY"}, {5300, L"TOKEN_CMD_SIGNATURE_CANCEL"}};
  for (const auto& [x, event] : buttons) {
    const auto sent = sent_for({{1, 1, 500, x, 4400}, {1, 0, 0, x, 4400}});
    ASSERT_EQ(sent.size(), 1u) << x;
    EXPECT_EQ(text(sent[0], L"TOKEN_CMD"), event);
  }
  wgsssim_tablet_state state{};
  ASSERT_EQ(wgsssim_get_tablet_state(0, &state), 0);
  EXPECT_EQ(state.image_size, 38400u);

  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_STOP")), 0);
  // The signature holds the stroke as the page got it, in the tablet's sensor units; the
  // button presses are no part of it. Both calls of the two-call read give the same bytes.
  const tptree sign_data = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  ASSERT_EQ(code(sign_data), 0);
  const auto imported = import_sign_data(utilities::decode_base64(text(sign_data, L"TOKEN_PARAM_SIGNATURE_SIGN_DATA")));
  ASSERT_TRUE(imported.has_value());
  EXPECT_EQ(imported->sensor_width, 6400.0);
  EXPECT_EQ(imported->x_resolution, 2540.0);
  ASSERT_EQ(imported->points.size(), 3u);
  const double stroke_pressures[] = {0, 400, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(imported->points[i][0], 1000.0 + 10.0 * static_cast<double>(i));
    EXPECT_EQ(imported->points[i][1], 2000.0 + 20.0 * static_cast<double>(i));
    EXPECT_EQ(imported->points[i][2], stroke_pressures[i]);
  }
  EXPECT_EQ(text(ask("TOKEN_CMD_SIGNATURE_SIGN_DATA"), L"TOKEN_PARAM_SIGNATURE_SIGN_DATA"),
            text(sign_data, L"TOKEN_PARAM_SIGNATURE_SIGN_DATA"));
  const tptree image = ask("TOKEN_CMD_SIGNATURE_IMAGE", R"(,"TOKEN_PARAM_FILE_TYPE":"1")");
  ASSERT_EQ(code(image), 0);
  EXPECT_FALSE(utilities::decode_base64(text(image, L"TOKEN_PARAM_FILE")).empty());

  // A retry begins a new signature, which has no point yet.
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_RETRY")), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CANCEL")), 0);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_SIGN_DATA")), -85);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_IMAGE")), -85);
  EXPECT_EQ(code(ask("TOKEN_CMD_CLOSE_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")")), 0);
  EXPECT_FALSE(vt::wacom_mode());
  ASSERT_EQ(wgsssim_get_tablet_state(0, &state), 0);
  EXPECT_EQ(state.attached, 0);
}

// A start while the capture runs changes nothing: what was signed before it stays in the signature.
TEST_F(WacomSession, ASecondStartDuringACaptureKeepsWhatWasSigned) {
  tablets("161");
  ASSERT_EQ(code(ask("TOKEN_CMD_SEARCH_FOR_PADS")), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")")), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
  // A stroke of `count` samples along a row of the pen area, the last with the pen lifted.
  const auto stroke = [](uint16_t y, uint16_t count) {
    std::vector<wgsssim_pen_sample> samples;
    for (uint16_t i = 0; i + 1 < count; ++i) samples.push_back({1, 1, 500, static_cast<uint16_t>(1000 + 40 * i), y});
    samples.push_back({1, 0, 0, static_cast<uint16_t>(1000 + 40 * (count - 1)), y});
    return samples;
  };
  EXPECT_EQ(sent_for(stroke(2000, 20)).size(), 20u);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
  EXPECT_EQ(sent_for(stroke(3000, 11)).size(), 11u);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CONFIRM")), 0);
  const tptree sign_data = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  ASSERT_EQ(code(sign_data), 0);
  const auto imported = import_sign_data(utilities::decode_base64(text(sign_data, L"TOKEN_PARAM_SIGNATURE_SIGN_DATA")));
  ASSERT_TRUE(imported.has_value());
  ASSERT_EQ(imported->points.size(), 31u);
  EXPECT_EQ(imported->points.front()[1], 2000.0);
  EXPECT_EQ(imported->points.back()[1], 3000.0);
}

// A search that meets a pulled tablet before the reader or the watch does: the page hears of the
// pull before the search's answer, its pad goes, and the search lists the tablets that are left.
TEST_F(WacomSession, ASearchAfterAPullTellsThePageAndListsTheTabletsThatAreLeft) {
  const struct {
    const char* tablets;
    bool capture;
    std::vector<std::wstring> listed;
  } rounds[] = {{"161;163", false, {L"520"}}, {"161;163", true, {L"520"}}, {"161", false, {}}, {"161", true, {}}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(std::string(round.tablets) + (round.capture ? " capturing" : ""));
    tablets(round.tablets);
    ASSERT_EQ(code(ask("TOKEN_CMD_SEARCH_FOR_PADS")), 0);
    ASSERT_EQ(code(ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")")), 0);
    if (round.capture) {
      ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
    }
    server_.clear();
    ASSERT_EQ(wgsssim_disconnect(0), 0);
    session_->from_client(vtpad_test::text_frame(R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_SEARCH_FOR_PADS"})"));
    std::vector<std::wstring> sent;
    for (std::size_t i = 0; i < server_.count(); ++i)
      sent.push_back(text(server_.message(i), L"TOKEN_CMD") + text(server_.message(i), L"TOKEN_CMD_ORIGIN"));
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"TOKEN_CMD_DISCONNECT<none>", L"<none>TOKEN_CMD_SEARCH_FOR_PADS"}));
    const tptree found = server_.last();
    EXPECT_EQ(code(found), 0);
    std::vector<std::wstring> listed;
    const tptree none;
    for (const auto& [key, pad] : found.get_child(L"TOKEN_PARAM_CONNECTED_PADS", none))
      listed.push_back(text(pad, L"TOKEN_PARAM_PAD_TYPE"));
    EXPECT_EQ(listed, round.listed);
    EXPECT_EQ(slot_.load(), nullptr) << "the pad is still held";
    EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), -5);
    if (!round.listed.empty()) {
      // The open reports the tablet it opened: the one that is left.
      const tptree opened = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
      ASSERT_EQ(code(opened), 0);
      EXPECT_EQ(text(opened, L"TOKEN_PARAM_PAD_DISPLAY_WIDTH"), L"800");
      EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
      EXPECT_EQ(code(ask("TOKEN_CMD_CLOSE_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")")), 0);
    }
    vt::release_wacom_support();
  }
}

}  // namespace
}  // namespace wacom_test
