// A page's whole road through a session: search, open, a signature with its points and
// buttons, the signature data, image and certificate, close; and the retry and cancel turns.
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "VTPadLib.h"
#include "data/signature_data.h"
#include "image_codec.h"
#include "pads/pad_events.hpp"
#include "signing_fixture.hpp"
#include "utilities/base64.hpp"

namespace signing_test {
namespace {

using namespace vt::tokens;

// Centres of the group-B buttons (48 × 48 at y 4): cancel, retry, OK.
constexpr double button_y = 4 + 24;
// Each centre is the hot spot's corner plus half its 48-pixel side. Cancel at 82 gives 106, and y
// 4 gives 28, the figures the screen test lists for pad type 11.
constexpr double cancel_x = 82 + 24;
constexpr double retry_x = 296 + 24;
constexpr double ok_x = 509 + 24;

// Five samples given as x, y, pressure and a rising fourth value. The last one repeats the fourth
// position with pressure 0, so the stroke ends lifted and its point event reports p as 0.
const vtpadsim_pen_point stroke[] = {
    {100, 200, 500, 0}, {150, 230, 600, 5}, {200, 260, 700, 10}, {260, 250, 400, 15}, {260, 250, 0, 20}};

// The points of SignData as the signature core reads them back.
std::vector<SignaturePoint> imported_points(const std::vector<uint8_t>& sign_data) {
  CByteBuffer buffer;
  // Empty input or a failed allocation yields no points, so callers see a size mismatch rather
  // than a crash.
  if (sign_data.empty() || !buffer.Allocate(static_cast<DWORD>(sign_data.size()))) return {};
  buffer.CopyIn(sign_data.data(), static_cast<DWORD>(sign_data.size()));
  CSignatureData imported;
  imported.ImportSignData(&buffer);
  const auto points = imported.Points();
  // Copies the core's points into a vector the test owns, so the result no longer depends on the
  // local CSignatureData.
  return {points.begin(), points.end()};
}

// The events written since the last request, after the driver delivered what it queued.
std::vector<tptree> events_after(const vtpad_test::recording_server& server) {
  // This uses EXPECT rather than ASSERT, so a failed wait still returns whatever arrived and the
  // caller's size check reports the shortfall.
  EXPECT_EQ(vtpadsim_wait_events(5000), 0);
  std::vector<tptree> events;
  // Every message the server holds is taken. Callers clear the server just before the pad action,
  // so these are that action's events only.
  for (std::size_t i = 0; i < server.count(); ++i) events.push_back(server.message(i));
  return events;
}

bool is_event(const tptree& message, const wchar_t* cmd) {
  // Both lookups default to an empty string, so a message lacking the type or the command simply
  // does not match instead of throwing.
  return message.get<std::wstring>(TOKEN_TYPE, L"") == TOKEN_TYPE_SEND &&
         message.get<std::wstring>(TOKEN_CMD, L"") == cmd;
}

TEST_F(Signing, WholeRoadAtTheNewestAndTheOldestInterface) {
  // The same road runs at the newest and the oldest interface. `newest` switches the expectations
  // that differ: the capabilities key, the resolution fields, the dialog height and the
  // certificate.
  for (const std::string version : {"3.1.0.0", "1.0.0.0"}) {
    SCOPED_TRACE(version);
    const bool newest = version == "3.1.0.0";
    // Resets the fixture with one type-11 pad whose serial and firmware come back in the search
    // reply.
    start_afresh({pad_json(11, R"(,"capabilities":64,"serial":"SN-1","firmware":"2.4")")});
    use_version(version);

    const tptree found = ask("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"HID")");
    ASSERT_EQ(code(found), 0);
    const tptree& listed = found.get_child(TOKEN_PARAM_CONNECTED_PADS).begin()->second;
    std::vector<std::wstring> keys;
    // The property tree keeps insertion order, so comparing the key list checks the order of the
    // reply's fields as well as their set.
    for (const auto& [key, value] : listed) keys.push_back(key);
    std::vector<std::wstring> expected_keys = {TOKEN_PARAM_PAD_INDEX,           TOKEN_PARAM_PAD_IP_ADDRESS,
                                               TOKEN_PARAM_PAD_CONNECTION_TYPE, TOKEN_PARAM_PAD_SERIAL_NUMBER,
                                               TOKEN_PARAM_PAD_TYPE,            TOKEN_PARAM_PAD_FIRMWARE_VERSION,
                                               TOKEN_PARAM_PAD_COM_PORT};
    // Capabilities appear only at the newest interface, and last.
    if (newest) expected_keys.push_back(TOKEN_PARAM_PAD_CAPABILITIES);
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(text(listed, TOKEN_PARAM_PAD_SERIAL_NUMBER), L"SN-1");
    EXPECT_EQ(text(listed, TOKEN_PARAM_PAD_TYPE), L"11");

    const tptree opened = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
    ASSERT_EQ(code(opened), 0);
    EXPECT_EQ(text(opened, TOKEN_PARAM_PAD_DISPLAY_WIDTH), L"640");
    EXPECT_EQ(text(opened, TOKEN_PARAM_PAD_SAMPLING_RATE), L"250");
    EXPECT_EQ(opened.count(TOKEN_PARAM_PAD_X_RESOLUTION), newest ? 1u : 0u);
    EXPECT_EQ(text(opened, TOKEN_PARAM_PAD_DIALOG_HEIGHT), newest ? L"424" : L"<none>");

    ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START",
                       R"(,"TOKEN_PARAM_FIELD_NAME":"Signature","TOKEN_PARAM_CUSTOM_TEXT":"I agree")")),
              0);
    // One start request must lead to exactly one driver start.
    EXPECT_EQ(driver_calls("VTSignatureStart").size(), 1u);

    // Clearing before each pad action keeps earlier replies out of the events counted next.
    server_.clear();
    ASSERT_EQ(vtpadsim_inject_pen(stroke, std::size(stroke)), 0);
    const auto point_events = events_after(server_);
    // There is one event per sample, the lifted last one included.
    ASSERT_EQ(point_events.size(), std::size(stroke));

    server_.clear();
    ASSERT_EQ(vtpadsim_press(ok_x, button_y), 0);
    const auto button_events = events_after(server_);
    ASSERT_EQ(button_events.size(), 1u);
    EXPECT_TRUE(is_event(button_events[0], TOKEN_CMD_SIGNATURE_CONFIRM));
    // Only the type and command members are present, so the button event carries no data.
    EXPECT_EQ(button_events[0].size(), 2u);

    // The button only raises the event; the page still confirms with its own request.
    EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CONFIRM")), 0);

    const tptree sign_data = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
    ASSERT_EQ(code(sign_data), 0);
    EXPECT_FALSE(sign_data.get_child_optional(TOKEN_PARAM_CERT_ID));
    // The reply holds base64 text. Decoding it and importing it through the signature core checks
    // that the blob can be read back.
    const auto points = imported_points(utilities::decode_base64(text(sign_data, TOKEN_PARAM_SIGNATURE_SIGN_DATA)));
    ASSERT_EQ(points.size(), std::size(stroke));
    // The drawn stroke goes right and down: so do the captured points.
    EXPECT_LT(points[0].x, points[1].x);
    EXPECT_LT(points[1].x, points[2].x);
    EXPECT_LT(points[0].y, points[2].y);

    // Each point event is the captured sample, scaled to display units by the driver (after
    // the threefold resolution from interface 1.0.2.4 on); pressure becomes 0 or 1.
    const int32_t factor = newest ? 3 : 1;
    for (std::size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(i);
      const tptree& event = point_events[i];
      ASSERT_TRUE(is_event(event, TOKEN_CMD_SIGNATURE_POINT));
      const auto sensor_x = static_cast<int32_t>(points[i].x);
      const auto sensor_y = static_cast<int32_t>(points[i].y);
      // The expected value comes from the library's own scaling applied to the sensor value times
      // the factor, so the test does not fix the scale itself.
      EXPECT_EQ(text(event, L"TOKEN_PARAM_POINT.x"), std::to_wstring(VTSignatureScaleToDisplay(sensor_x * factor)));
      EXPECT_EQ(text(event, L"TOKEN_PARAM_POINT.y"), std::to_wstring(VTSignatureScaleToDisplay(sensor_y * factor)));
      EXPECT_EQ(text(event, L"TOKEN_PARAM_POINT.p"), stroke[i].pressure > 0 ? L"1" : L"0");
      // SignData keeps no pressure for its first record.
      if (i > 0) {
        // From the second record on, only whether the pen was down is compared, not the pressure
        // level.
        EXPECT_EQ(points[i].p > 0, stroke[i].pressure > 0);
      }
      // A loose check against the drawn stroke: at the newest interface, sample x 100 must come
      // out within 3 of 300.
      EXPECT_NEAR(std::stod(text(event, L"TOKEN_PARAM_POINT.x")), stroke[i].x * factor, factor);
      EXPECT_NEAR(std::stod(text(event, L"TOKEN_PARAM_POINT.y")), stroke[i].y * factor, factor);
    }

    const tptree cert = ask("TOKEN_CMD_SIGNING_CERT");
    if (newest) {
      ASSERT_EQ(code(cert), 0);
      const auto der = utilities::decode_base64(text(cert, TOKEN_PARAM_SIGNING_CERT));
      const unsigned char* cursor = der.data();
      // d2i_X509 takes the cursor by address and moves it past what it read. X509_free releases
      // the result when the pointer leaves scope, also after a failed assertion.
      std::unique_ptr<X509, decltype(&X509_free)> parsed(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())),
                                                         X509_free);
      EXPECT_NE(parsed, nullptr);
    } else {
      // The oldest interface refuses the certificate with -25 without asking the driver.
      EXPECT_EQ(code(cert), -25);
      EXPECT_TRUE(driver_calls("VTRSASaveSigningCertAsStream").empty());
    }

    EXPECT_EQ(close(), 0);
    server_.clear();
    // Results are ignored here; only the absence of events after close is checked.
    vtpadsim_inject_pen(stroke, 2);
    vtpadsim_press(ok_x, button_y);
    EXPECT_TRUE(events_after(server_).empty());
  }
}

TEST_F(Signing, SignatureImageOfEachFileType) {
  ASSERT_EQ(open_and_start(), 0);
  ASSERT_EQ(vtpadsim_inject_pen(stroke, std::size(stroke)), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CONFIRM")), 0);

  // Each case pairs the page's file type and pen width with the type the driver must receive.
  // Unknown types 7 and -1 fall back to 1, while 0 to 4 pass through.
  const struct {
    const char* file_type;
    const char* pen_width;
    int32_t asked_type;
  } cases[] = {{"0", "1", 0}, {"1", "2", 1}, {"2", "3", 2}, {"3", "0", 3},
               {"4", "5", 4}, {"7", "1", 1}, {"-1", "1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_type);
    // Clearing the log makes the first logged save call this case's own.
    vtpadsim_clear_call_log();
    const tptree image = ask("TOKEN_CMD_SIGNATURE_IMAGE", std::string(R"(,"TOKEN_PARAM_FILE_TYPE":")") + c.file_type +
                                                              R"(","TOKEN_PARAM_PEN_WIDTH":")" + c.pen_width + "\"");
    const auto asked = driver_args("VTSignatureSaveAsStreamEx");
    ASSERT_FALSE(asked.empty());
    // Only the type and the pen width vary; the other arguments are the same for every case.
    EXPECT_EQ(asked[0], "null, &0, 300, 0, 0, " + std::to_string(c.asked_type) + ", " + c.pen_width + ", 0, 5120");
    ASSERT_EQ(code(image), 0);
    // The returned file must decode as an image, whatever type was asked.
    EXPECT_TRUE(imaging::decode_image(utilities::decode_base64(text(image, TOKEN_PARAM_FILE))).has_value());
  }
}

TEST_F(Signing, RetryStartsAgainAndCancelLeavesNoSignature) {
  ASSERT_EQ(open_and_start(), 0);
  ASSERT_EQ(vtpadsim_inject_pen(stroke, std::size(stroke)), 0);
  // Waiting for the stroke's point events before clearing keeps a late one from being counted as a
  // button event.
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  server_.clear();
  ASSERT_EQ(vtpadsim_press(retry_x, button_y), 0);
  auto events = events_after(server_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(is_event(events[0], TOKEN_CMD_SIGNATURE_RETRY));

  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_RETRY")), 0);
  EXPECT_EQ(driver_calls("VTSignatureRetry").size(), 1u);
  // These are the last three samples after the retry. SignData then holding 3 points shows the
  // retry dropped the first five.
  ASSERT_EQ(vtpadsim_inject_pen(stroke + 2, 3), 0);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_STOP")), 0);
  const tptree sign_data = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  ASSERT_EQ(code(sign_data), 0);
  EXPECT_EQ(imported_points(utilities::decode_base64(text(sign_data, TOKEN_PARAM_SIGNATURE_SIGN_DATA))).size(), 3u);

  // A fresh start with no parameters, for the cancel turn.
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
  ASSERT_EQ(vtpadsim_inject_pen(stroke, std::size(stroke)), 0);
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  server_.clear();
  ASSERT_EQ(vtpadsim_press(cancel_x, button_y), 0);
  events = events_after(server_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(is_event(events[0], TOKEN_CMD_SIGNATURE_CANCEL));

  vtpadsim_clear_call_log();
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CANCEL")), 0);
  // Cancel reaches the driver once, with argument 0.
  EXPECT_EQ(driver_args("VTSignatureCancel"), (std::vector<std::string>{"0"}));
  const tptree nothing = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  // After cancel, both the data and the image requests give -85, and the reply carries no data.
  EXPECT_EQ(code(nothing), -85);
  EXPECT_FALSE(nothing.get_child_optional(TOKEN_PARAM_SIGNATURE_SIGN_DATA));
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_IMAGE")), -85);
}

TEST_F(Signing, CaptureCommandsPassTheDriversRefusal) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  // Nothing was started: the driver refuses, and the page gets its code with its text.
  for (const char* cmd : {"TOKEN_CMD_SIGNATURE_STOP", "TOKEN_CMD_SIGNATURE_CONFIRM", "TOKEN_CMD_SIGNATURE_RETRY"}) {
    SCOPED_TRACE(cmd);
    const tptree response = ask(cmd);
    // Each refusal keeps a negative code and adds its description.
    EXPECT_LT(code(response), 0);
    EXPECT_NE(text(response, TOKEN_PARAM_ERROR_DESCRIPTION), L"<none>");
  }
  // A forced driver result comes back to the page unchanged.
  vtpadsim_force_result("VTSignatureStart", -9, 1);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), -9);
}

TEST_F(Signing, ButtonEventsFollowTheEventFlagAndTheInterface) {
  use_version("1.0.0.0");
  ASSERT_EQ(open_and_start(), 0);
  // With the flag off the press raises no event; the flag is set back before the next press.
  vt::writing_to_client_allowed = false;
  server_.clear();
  ASSERT_EQ(vtpadsim_press(ok_x, button_y), 0);
  EXPECT_TRUE(events_after(server_).empty());

  vt::writing_to_client_allowed = true;
  // No clear is needed, since nothing arrived while the flag was off.
  ASSERT_EQ(vtpadsim_press(ok_x, button_y), 0);
  const auto events = events_after(server_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(is_event(events[0], TOKEN_CMD_SIGNATURE_CONFIRM));

  use_version("0.9.9.9");
  server_.clear();
  ASSERT_EQ(vtpadsim_press(ok_x, button_y), 0);
  EXPECT_TRUE(events_after(server_).empty());
}

}  // namespace
}  // namespace signing_test
