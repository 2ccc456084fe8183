// The direct pad commands of an API-mode pad: the driver call each makes, the keys of its
// reply, the interface gates, the commands never supported, images and streams, hot spots.
#include <algorithm>

#include "api_fixture.hpp"
#include "bitmap_handle.h"
#include "image_codec.h"
#include "utilities/base64.hpp"

namespace {

using namespace apimode_test;

// Fixture for the direct commands: every test begins with the simulated pad, 640 by 480 and
// counted once, already opened in API mode at interface version 1.7.0.0. The driver log starts
// empty, so each test sees only the calls its own requests make.
class ApiModeCommands : public ApiModeFixture {
 protected:
  // The base SetUp resets the simulator and sets the version before open_api_pad asks for the
  // count and opens index 0, so the open always meets a fresh single-pad driver.
  void SetUp() override {
    ApiModeFixture::SetUp();
    open_api_pad();
  }

  // Starts a capture, signs a short stroke and stops it.
  void sign() {
    ASSERT_EQ(code(ask("TOKEN_CMD_API_SIGNATURE_START")), 0);
    // The stroke spans x from 100 to 250 and y from 200 to 260. Later bound checks rely on these
    // extremes. Its last point has 0 in the third field, and the fourth field rises by 5 at each
    // point.
    const vtpadsim_pen_point pen[] = {{100, 200, 500, 0}, {150, 230, 600, 5}, {200, 260, 700, 10}, {250, 250, 0, 15}};
    ASSERT_EQ(vtpadsim_inject_pen(pen, 4), 0);
    // Waits up to 5000 for the injected points to arrive before the stop, so the captured
    // signature is not empty when the capture ends.
    ASSERT_EQ(vtpadsim_wait_events(5000), 0);
    ASSERT_EQ(code(ask("TOKEN_CMD_API_SIGNATURE_STOP")), 0);
    // Clears the log so the start and stop calls never count toward a caller's later driver call
    // checks.
    sim::clear_log();
  }

  // The display as a PNG file, in base64.
  std::string display_png() {
    // FILE_TYPE 1 yields a PNG here, which DisplayImageStreamNeedsBytes checks with is_png, so
    // callers can feed the result straight back as a BITMAP parameter.
    const tptree saved =
        ask("TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM", param("FILE_TYPE", "1") + param("OPTIONS", "0"));
    // The save takes two driver calls, a size query and a read. Clearing the log keeps them out of
    // the image tests' call lists.
    sim::clear_log();
    return utilities::to_utf8(text(saved, L"TOKEN_PARAM_IMAGE"));
  }
};

// Tests the PNG signature by its letters at offsets 1 to 3 only; byte 0 is not checked. Text that
// decodes to 8 bytes or fewer is never taken for a PNG.
bool is_png(const std::wstring& base64) {
  const std::vector<uint8_t> bytes = utilities::decode_base64(base64);
  return bytes.size() > 8 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

// One row of the table: the command, its parameters as built by param, the expected prefix of the
// single logged driver call, and the keys a successful reply puts first.
struct command_case {
  const char* cmd;
  std::string params;
  const char* call;                       // the one driver call, without its result
  std::vector<std::wstring> result_keys;  // before "TOKEN_TYPE"
};

// For every row, exactly one driver call is logged. The reply's code is that call's result, the
// origin echoes the command, and the reply's keys follow a fixed order that depends on the
// result's sign.
TEST_F(ApiModeCommands, EachCommandCallsTheDriverWithItsParameters) {
  // A full rectangle whose four distinct values show the driver gets them in LEFT, TOP, WIDTH,
  // HEIGHT order.
  const std::string rect = param("LEFT", "1") + param("TOP", "2") + param("WIDTH", "30") + param("HEIGHT", "40");
  // The rows fix how parameters are read. A missing integer becomes -1, so LEFT alone gives 10,
  // -1, -1, -1. MODE "null" is also -1. Only "true" enables, so "yes" and no value both pass 0.
  // FONT_COLOR takes "0xFF" as 255, while TARGET "one" and ALIGNMENT "0x1" become 0. A missing
  // ALIGNMENT is 4294967295, a missing TEXT or NAME is "", and output arguments are logged as &0.
  const command_case cases[] = {
      {"TOKEN_CMD_API_SENSOR_GET_SAMPLE_RATE_MODE", "", "VTSensorGetSampleRateMode()", {}},
      {"TOKEN_CMD_API_SENSOR_SET_SAMPLE_RATE_MODE", param("MODE", "2"), "VTSensorSetSampleRateMode(2)", {}},
      {"TOKEN_CMD_API_SENSOR_SET_SIGN_RECT", param("LEFT", "10"), "VTSensorSetSignRect(10, -1, -1, -1)", {}},
      {"TOKEN_CMD_API_SENSOR_SET_SIGN_RECT", rect, "VTSensorSetSignRect(1, 2, 30, 40)", {}},
      {"TOKEN_CMD_API_SENSOR_CLEAR_SIGN_RECT", "", "VTSensorClearSignRect()", {}},
      {"TOKEN_CMD_API_SENSOR_SET_SCROLL_AREA", rect, "VTSensorSetScrollArea(1, 2, 30, 40)", {}},
      {"TOKEN_CMD_API_SENSOR_SET_PEN_SCROLLING_ENABLED",
       param("ENABLE", "true"),
       "VTSensorSetPenScrollingEnabled(1)",
       {}},
      {"TOKEN_CMD_API_SENSOR_SET_PEN_SCROLLING_ENABLED",
       param("ENABLE", "yes"),
       "VTSensorSetPenScrollingEnabled(0)",
       {}},
      {"TOKEN_CMD_API_SENSOR_SET_PEN_SCROLLING_ENABLED", "", "VTSensorSetPenScrollingEnabled(0)", {}},
      {"TOKEN_CMD_API_SENSOR_ADD_HOT_SPOT", rect, "VTSensorAddHotSpot(1, 2, 30, 40)", {}},
      {"TOKEN_CMD_API_SENSOR_ADD_SCROLL_HOT_SPOT",
       rect + param("TYPE", "1"),
       "VTSensorAddScrollHotSpot(1, 2, 30, 40, 1)",
       {}},
      {"TOKEN_CMD_API_SENSOR_SET_HOT_SPOT_MODE",
       param("MODE", "0") + param("HOTSPOT_ID", "0"),
       "VTSensorSetHotspotMode(0, 0)",
       {}},
      {"TOKEN_CMD_API_SENSOR_SET_HOT_SPOT_MODE", param("MODE", "null"), "VTSensorSetHotspotMode(-1, -1)", {}},
      {"TOKEN_CMD_API_SENSOR_CLEAR_HOT_SPOTS", "", "VTSensorClearHotSpots()", {}},
      {"TOKEN_CMD_API_SIGNATURE_START", "", "VTSignatureStart()", {}},
      {"TOKEN_CMD_API_SIGNATURE_RETRY", "", "VTSignatureRetry()", {}},
      {"TOKEN_CMD_API_SIGNATURE_STOP", "", "VTSignatureStop()", {}},
      {"TOKEN_CMD_API_SIGNATURE_CONFIRM", "", "VTSignatureConfirm()", {}},
      {"TOKEN_CMD_API_SIGNATURE_GET_STATE", "", "VTSignatureGetState()", {}},
      {"TOKEN_CMD_API_SIGNATURE_CANCEL", "", "VTSignatureCancel(0)", {}},
      {"TOKEN_CMD_API_SIGNATURE_CANCEL", param("ERASE", "1"), "VTSignatureCancel(1)", {}},
      {"TOKEN_CMD_API_SIGNATURE_GET_BOUNDS", param("OPTIONS", "1"), "VTSignatureGetBounds(&0, &0, &0, &0, 1)", {}},
      {"TOKEN_CMD_API_DISPLAY_ERASE", "", "VTDisplayErase()", {}},
      {"TOKEN_CMD_API_DISPLAY_ERASE_RECT", rect, "VTDisplayEraseRect(1, 2, 30, 40)", {}},
      {"TOKEN_CMD_API_DISPLAY_CONFIG_PEN",
       param("WIDTH", "3") + param("PEN_COLOR", "255"),
       "VTDisplayConfigPen(3, 255)",
       {}},
      {"TOKEN_CMD_API_DISPLAY_SET_FONT",
       param("NAME", "Arial") + param("SIZE", "20") + param("OPTIONS", "1"),
       "VTDisplaySetFont(\"Arial\", 20, 1)",
       {}},
      {"TOKEN_CMD_API_DISPLAY_SET_FONT", "", "VTDisplaySetFont(\"\", -1, -1)", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_FONT_COLOR", param("FONT_COLOR", "0xFF"), "VTDisplaySetFontColor(255)", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_TARGET", param("TARGET", "1"), "VTDisplaySetTarget(1)", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_TARGET", param("TARGET", "one"), "VTDisplaySetTarget(0)", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_TEXT",
       param("X_POS", "5") + param("Y_POS", "6") + param("TEXT", "H\xC3\xA4llo"),
       "VTDisplaySetText(5, 6, 4294967295, \"H\xC3\xA4llo\")",
       {}},
      // An alignment is unsigned: its full range is a number, a "0x" text is none.
      {"TOKEN_CMD_API_DISPLAY_SET_TEXT",
       param("ALIGNMENT", "4294967295"),
       "VTDisplaySetText(-1, -1, 4294967295, \"\")",
       {}},
      {"TOKEN_CMD_API_DISPLAY_SET_TEXT", param("ALIGNMENT", "0x1"), "VTDisplaySetText(-1, -1, 0, \"\")", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_TEXT_IN_RECT",
       rect + param("ALIGNMENT", "1") + param("TEXT", "a b"),
       "VTDisplaySetTextInRect(1, 2, 30, 40, 1, \"a b\", 0)",
       {}},
      {"TOKEN_CMD_API_DISPLAY_SET_TEXT_IN_RECT",
       rect + param("ALIGNMENT", "1") + param("TEXT", "a b") + param("OPTIONS", "1"),
       "VTDisplaySetTextInRect(1, 2, 30, 40, 1, \"a b\", 1)",
       {}},
      {"TOKEN_CMD_API_DISPLAY_SET_IMAGE_FROM_STORE", param("STORE_ID", "2"), "VTDisplaySetImageFromStore(2)", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_OVERLAY_RECT", rect, "VTDisplaySetOverlayRect(1, 2, 30, 40)", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_SCROLL_POS",
       param("X_POS", "5") + param("Y_POS", "6"),
       "VTDisplaySetScrollPos(5, 6)",
       {}},
      {"TOKEN_CMD_API_DISPLAY_GET_SCROLL_POS",
       "",
       "VTDisplayGetScrollPos(&0, &0)",
       {L"TOKEN_PARAM_X_POS", L"TOKEN_PARAM_Y_POS"}},
      {"TOKEN_CMD_API_DISPLAY_CONFIG_SLIDE_SHOW_EX",
       param("SLIDE_LIST", "2;3") + param("DURATION_LIST", "1000;2000"),
       "VTDisplayConfigSlideShowEx(\"2;3\", \"1000;2000\")",
       {}},
      {"TOKEN_CMD_API_DISPLAY_GET_WIDTH", "", "VTDisplayGetWidth()", {}},
      {"TOKEN_CMD_API_DISPLAY_GET_HEIGHT", "", "VTDisplayGetHeight()", {}},
      {"TOKEN_CMD_API_DISPLAY_GET_TARGET_WIDTH", "", "VTDisplayGetTargetWidth()", {}},
      {"TOKEN_CMD_API_DISPLAY_GET_TARGET_HEIGHT", "", "VTDisplayGetTargetHeight()", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_SCROLL_SPEED", param("SPEED", "20"), "VTDisplaySetScrollSpeed(20)", {}},
      {"TOKEN_CMD_API_DISPLAY_GET_SCROLL_SPEED", "", "VTDisplayGetScrollSpeed()", {}},
      {"TOKEN_CMD_API_DISPLAY_SET_ROTATION", param("ROTATION", "180"), "VTDisplaySetRotation(180)", {}},
      {"TOKEN_CMD_API_DISPLAY_GET_ROTATION", "", "VTDisplayGetRotation()", {}},
  };
  // Each case begins from an empty log, so the size check counts only that command's calls.
  for (const command_case& c : cases) {
    sim::clear_log();
    const tptree reply = ask(c.cmd, c.params);
    // Error description look-ups are filtered out, so a failing command still shows the single
    // driver call.
    const std::vector<std::string> log = driver_calls();
    ASSERT_EQ(log.size(), 1u) << c.cmd;
    const std::string& call = log.front();
    // rfind at position 0 works as a starts-with test. The logged form is the call, then " = ",
    // then its result.
    ASSERT_EQ(call.rfind(std::string(c.call) + " = ", 0), 0u) << call;
    // Reads the driver's result after the last " = "; for example, "VTDisplayGetWidth() = 640"
    // gives 640.
    const int result = std::stoi(call.substr(call.rfind(" = ") + 3));
    // Getters return their value as the reply code, which is why the code is compared to the
    // logged result and not to zero.
    EXPECT_EQ(code(reply), result) << c.cmd;
    EXPECT_EQ(text(reply, TOKEN_CMD_ORIGIN), utilities::from_utf8(c.cmd));

    // Result keys appear only when the result is exactly 0. A getter returning 640 gets none of
    // them, and neither does a failure.
    std::vector<std::wstring> expected = result == 0 ? c.result_keys : std::vector<std::wstring>{};
    // The three common keys always follow any result keys in this order. GET_SCROLL_POS succeeds
    // as X_POS, Y_POS, TYPE, ORIGIN, RETURN_CODE.
    for (const wchar_t* key : {TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE}) expected.push_back(key);
    // Only a negative result adds an error description, and it comes last; a positive result adds
    // nothing.
    if (result < 0) expected.push_back(TOKEN_PARAM_ERROR_DESCRIPTION);
    EXPECT_EQ(keys(reply), expected) << c.cmd;
  }
}

// The values come from the simulator: width and height from reset_one_pad(11, 640, 480), and a
// sample rate mode of 1 by default.
TEST_F(ApiModeCommands, ResultsOfTheGettersAreTheirCodes) {
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DISPLAY_GET_WIDTH")), 640);
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DISPLAY_GET_HEIGHT")), 480);
  EXPECT_EQ(code(ask("TOKEN_CMD_API_SENSOR_GET_SAMPLE_RATE_MODE")), 1);
  // The scroll position set here must come back from the getter as text keys, so the pad stores it
  // between the two commands.
  ASSERT_EQ(code(ask("TOKEN_CMD_API_DISPLAY_SET_SCROLL_POS", param("X_POS", "7") + param("Y_POS", "9"))), 0);
  const tptree position = ask("TOKEN_CMD_API_DISPLAY_GET_SCROLL_POS");
  EXPECT_EQ(text(position, L"TOKEN_PARAM_X_POS"), L"7");
  EXPECT_EQ(text(position, L"TOKEN_PARAM_Y_POS"), L"9");
}

// Before any capture the bounds call fails and no coordinate keys are written. After signing, the
// four bounds lead the reply, ahead of the common keys.
TEST_F(ApiModeCommands, BoundsOfASignatureComeFirstAndOnlyOnSuccess) {
  const tptree none = ask("TOKEN_CMD_API_SIGNATURE_GET_BOUNDS", param("OPTIONS", "1"));
  EXPECT_LT(code(none), 0);
  EXPECT_EQ(none.count(L"TOKEN_PARAM_LEFT"), 0u);

  sign();
  const tptree bounds = ask("TOKEN_CMD_API_SIGNATURE_GET_BOUNDS", param("OPTIONS", "1"));
  EXPECT_EQ(keys(bounds),
            (std::vector<std::wstring>{L"TOKEN_PARAM_LEFT", L"TOKEN_PARAM_TOP", L"TOKEN_PARAM_RIGHT",
                                       L"TOKEN_PARAM_BOTTOM", TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE}));
  // A tolerance of 2 pixels around the stroke's smallest x, 100, and its largest y, 260.
  EXPECT_NEAR(std::stoi(text(bounds, L"TOKEN_PARAM_LEFT")), 100, 2);
  EXPECT_NEAR(std::stoi(text(bounds, L"TOKEN_PARAM_BOTTOM")), 260, 2);
}

// Each command has a minimum interface version. Below it the reply is -25 with an error
// description and no pad call. At it, exactly one driver call is made.
TEST_F(ApiModeCommands, InterfaceGatesAnswer25WithoutCallingTheDriver) {
  const struct {
    const char* cmd;
    const wchar_t* below;
    const wchar_t* at;
  } cases[] = {
      {"TOKEN_CMD_API_DISPLAY_SET_ROTATION", L"1.1.0.0", L"1.3.0.0"},
      {"TOKEN_CMD_API_DISPLAY_GET_ROTATION", L"1.2.0.0", L"1.3.0.0"},
      {"TOKEN_CMD_API_SENSOR_SET_SCROLL_AREA", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_SENSOR_SET_PEN_SCROLLING_ENABLED", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_SENSOR_ADD_SCROLL_HOT_SPOT", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_SET_OVERLAY_RECT", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_SET_SCROLL_POS", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_GET_SCROLL_POS", L"1.4.9.9", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_GET_TARGET_WIDTH", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_GET_TARGET_HEIGHT", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_GET_SCROLL_SPEED", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_SET_SCROLL_SPEED", L"1.4.0.0", L"1.5.0.0"},
      {"TOKEN_CMD_API_DISPLAY_GET_RESOLUTION", L"1.5.0.0", L"1.6.0.0"},
  };
  for (const auto& c : cases) {
    // Changes the version the host reports for the already open session, so one fixture can walk
    // every gate.
    host.set_version(c.below);
    sim::clear_log();
    const tptree refused = ask(c.cmd);
    EXPECT_EQ(code(refused), -25) << c.cmd;
    EXPECT_EQ(refused.count(TOKEN_PARAM_ERROR_DESCRIPTION), 1u) << c.cmd;
    // Empty means the refusal came before any pad call; error string look-ups are already removed
    // by driver_calls.
    EXPECT_TRUE(driver_calls().empty()) << c.cmd;

    host.set_version(c.at);
    // Only the call count is checked at the accepted version, since the reply depends on missing
    // parameters.
    ask(c.cmd);
    EXPECT_EQ(driver_calls().size(), 1u) << c.cmd;
  }
}

// GET_RESOLUTION is gated at 1.6.0.0. Its value travels as text in RETURN_CODE, with no other
// result keys.
TEST_F(ApiModeCommands, DisplayResolutionIsAnsweredAsADouble) {
  host.set_version(L"1.6.0.0");
  const tptree resolution = ask("TOKEN_CMD_API_DISPLAY_GET_RESOLUTION");
  // The simulator's default resolution is 203.2, which shows the code is passed on as a fraction
  // and not cut to an integer.
  EXPECT_EQ(text(resolution, TOKEN_PARAM_RETURN_CODE), L"203.2");
  EXPECT_EQ(keys(resolution), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE}));

  // sim::force makes the named driver function return the given value. A whole 300 is written
  // without a decimal part.
  sim::force("VTDisplayGetResolution", 300);
  EXPECT_EQ(text(ask("TOKEN_CMD_API_DISPLAY_GET_RESOLUTION"), TOKEN_PARAM_RETURN_CODE), L"300");
  // A negative resolution counts as a failure and adds the error description like any other
  // command.
  sim::force("VTDisplayGetResolution", -7);
  const tptree failed = ask("TOKEN_CMD_API_DISPLAY_GET_RESOLUTION");
  EXPECT_EQ(text(failed, TOKEN_PARAM_RETURN_CODE), L"-7");
  EXPECT_EQ(failed.count(TOKEN_PARAM_ERROR_DESCRIPTION), 1u);
}

// These commands are refused at every version tried, the lowest, the fixture's and 3.1.0.0. The
// origin is still echoed, and the pad is never called.
TEST_F(ApiModeCommands, UnsupportedCommandsAnswer25AtEveryVersion) {
  const char* unsupported[] = {"TOKEN_CMD_API_DEVICE_SET_LED",
                               "TOKEN_CMD_API_DEVICE_SET_LED_DEFAULT_FLAG",
                               "TOKEN_CMD_API_SENSOR_START_TIMER",
                               "TOKEN_CMD_API_SENSOR_STOP_TIMER",
                               "TOKEN_CMD_API_SIGNATURE_GET_ISO_DATA",
                               "TOKEN_CMD_API_DISPLAY_SET_PDF",
                               "TOKEN_CMD_API_DISPLAY_SET_BACKLIGHT",
                               "TOKEN_CMD_API_CONTROL_SET_APP_NAME",
                               "TOKEN_CMD_API_RSA_GENERATE_SIGNING_CERT",
                               "TOKEN_CMD_API_RSA_SAVE_SIGNING_CERT_AS_STREAM",
                               "TOKEN_CMD_API_RSA_SET_HASH",
                               "TOKEN_CMD_API_RSA_CREATE_DISPLAY_HASH",
                               "TOKEN_CMD_API_RSA_SIGN",
                               "TOKEN_CMD_API_RSA_SET_ENCRYPTION_CERT",
                               "TOKEN_CMD_API_RSA_GET_ENCRYPTION_CERT_ID",
                               "TOKEN_CMD_API_RSA_GET_SIGN_DATA",
                               "TOKEN_CMD_API_PDF_LOAD",
                               "TOKEN_CMD_API_PDF_GET_PAGE_COUNT",
                               "TOKEN_CMD_API_PDF_GET_WIDTH",
                               "TOKEN_CMD_API_PDF_GET_HEIGHT",
                               "TOKEN_CMD_API_PDF_SELECT_RECT"};
  // INDEX is sent with every command so a refusal cannot come from a missing parameter.
  for (const wchar_t* version : {L"1.1.0.0", L"1.7.0.0", L"3.1.0.0"}) {
    host.set_version(version);
    for (const char* cmd : unsupported) {
      sim::clear_log();
      const tptree reply = ask(cmd, param("INDEX", "0"));
      EXPECT_EQ(code(reply), -25) << cmd;
      EXPECT_EQ(text(reply, TOKEN_CMD_ORIGIN), utilities::from_utf8(cmd));
      EXPECT_EQ(reply.count(TOKEN_PARAM_ERROR_DESCRIPTION), 1u) << cmd;
      EXPECT_TRUE(driver_calls().empty()) << cmd;
    }
  }
}

// Streams are read in two calls. The first passes a null buffer and &0 to learn the length, the
// second reads into a buffer of that length.
TEST_F(ApiModeCommands, DisplayImageStreamNeedsBytes) {
  const tptree saved =
      ask("TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM", param("FILE_TYPE", "1") + param("OPTIONS", "0"));
  EXPECT_EQ(code(saved), 0);
  EXPECT_TRUE(is_png(text(saved, L"TOKEN_PARAM_IMAGE")));
  EXPECT_EQ(keys(saved),
            (std::vector<std::wstring>{L"TOKEN_PARAM_IMAGE", TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE}));
  const auto calls = sim::logged("VTDisplaySaveImageAsStream");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "VTDisplaySaveImageAsStream(null, &0, 1, 0) = 0");
  EXPECT_EQ(calls[1].rfind("VTDisplaySaveImageAsStream(buffer, &", 0), 0u);

  // The driver reports success without a length.
  sim::force("VTDisplaySaveImageAsStream", 0);
  const tptree empty = ask("TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM", param("FILE_TYPE", "1"));
  // A zero length after a successful size query turns into -85, and no image key is written.
  EXPECT_EQ(code(empty), -85);
  EXPECT_EQ(empty.count(L"TOKEN_PARAM_IMAGE"), 0u);

  // FILE_TYPE 9 is rejected with a negative code and no image, whether the refusal comes from the
  // command or the driver.
  const tptree refused = ask("TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM", param("FILE_TYPE", "9"));
  EXPECT_LT(code(refused), 0);
  EXPECT_EQ(refused.count(L"TOKEN_PARAM_IMAGE"), 0u);
}

// A base64 image is decoded into a bitmap that the driver receives and that is freed once the call
// returns. Undecodable text reaches the driver as null instead of being refused beforehand.
TEST_F(ApiModeCommands, ImagesReachTheDriverAsBitmapsThatAreFreedAfterwards) {
  const std::string png = display_png();
  ASSERT_FALSE(png.empty());
  // The count is taken after display_png so only bitmaps made by the following commands can change
  // it.
  const int64_t live = imaging::live_bitmap_count();

  EXPECT_EQ(
      code(ask("TOKEN_CMD_API_DISPLAY_SET_IMAGE", param("X_POS", "3") + param("Y_POS", "4") + param("BITMAP", png))),
      0);
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DISPLAY_SET_STANDBY_IMAGE", param("BITMAP", png))), 0);
  // Text that is no image, or no base64, arrives as a null bitmap.
  ask("TOKEN_CMD_API_DISPLAY_SET_IMAGE", param("BITMAP", "aGVsbG8="));
  ask("TOKEN_CMD_API_DISPLAY_SET_IMAGE", param("BITMAP", "#not base64#"));
  // The failed decodes send no positions, so they log -1, -1. The simulator answers a null bitmap
  // with -2.
  EXPECT_EQ(sim::logged("VTDisplaySetImage"),
            (std::vector<std::string>{"VTDisplaySetImage(3, 4, bitmap) = 0", "VTDisplaySetImage(-1, -1, null) = -2",
                                      "VTDisplaySetImage(-1, -1, null) = -2"}));
  EXPECT_EQ(sim::logged("VTDisplaySetStandbyImage"), std::vector<std::string>{"VTDisplaySetStandbyImage(bitmap) = 0"});
  // An equal count means every bitmap made was freed, and the failed decodes left none behind.
  EXPECT_EQ(imaging::live_bitmap_count(), live);
}

// The standby identifier is read like a stream: a length query with a null buffer, then a read
// into a buffer of 8 units.
TEST_F(ApiModeCommands, StandbyIdentifierInTwoCalls) {
  // With no standby image set, the driver's -11 is returned and no ID key is written.
  const tptree none = ask("TOKEN_CMD_API_DISPLAY_GET_STANDBY_ID");
  EXPECT_EQ(code(none), -11);
  EXPECT_EQ(none.count(L"TOKEN_PARAM_ID"), 0u);

  ASSERT_EQ(code(ask("TOKEN_CMD_API_DISPLAY_SET_STANDBY_IMAGE", param("BITMAP", display_png()))), 0);
  sim::clear_log();
  const tptree id = ask("TOKEN_CMD_API_DISPLAY_GET_STANDBY_ID");
  EXPECT_EQ(code(id), 0);
  EXPECT_EQ(text(id, L"TOKEN_PARAM_ID").size(), 8u);
  // The identifier leads the reply, ahead of the common keys.
  EXPECT_EQ(keys(id).front(), L"TOKEN_PARAM_ID");
  EXPECT_EQ(sim::logged("VTDisplayGetStandbyId"),
            (std::vector<std::string>{"VTDisplayGetStandbyId(null, &0) = 0", "VTDisplayGetStandbyId(buffer, &8) = 0"}));

  // A driver that reports no units: the identifier stays empty, nothing is read into it.
  sim::force("VTDisplayGetStandbyId", 0);
  const tptree empty = ask("TOKEN_CMD_API_DISPLAY_GET_STANDBY_ID");
  EXPECT_EQ(code(empty), 0);
  EXPECT_EQ(text(empty, L"TOKEN_PARAM_ID"), L"");
  // Three calls since the clear: two for the successful read and one length query for the forced
  // call, with no read after a zero length.
  EXPECT_EQ(sim::calls("VTDisplayGetStandbyId"), 3);
}

// Sign data and the signature image are both fetched as streams after a capture and returned in
// base64. A zero length from the driver yields -85 without the data key.
TEST_F(ApiModeCommands, SignDataAndSignatureImageInBase64) {
  // Without a capture the sign data request fails and carries only the common keys and the error
  // description.
  const tptree nothing = ask("TOKEN_CMD_API_SIGNATURE_GET_SIGN_DATA");
  EXPECT_LT(code(nothing), 0);
  EXPECT_EQ(keys(nothing), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE,
                                                      TOKEN_PARAM_ERROR_DESCRIPTION}));

  sign();
  const tptree data = ask("TOKEN_CMD_API_SIGNATURE_GET_SIGN_DATA");
  // Here SIGN_DATA sits between ORIGIN and RETURN_CODE, unlike the commands whose results come
  // first.
  EXPECT_EQ(keys(data),
            (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_SIGN_DATA, TOKEN_PARAM_RETURN_CODE}));
  EXPECT_EQ(text(data, TOKEN_CMD_ORIGIN), L"TOKEN_CMD_API_SIGNATURE_GET_SIGN_DATA");
  EXPECT_GE(code(data), 0);
  EXPECT_FALSE(utilities::decode_base64(text(data, TOKEN_PARAM_SIGN_DATA)).empty());

  sim::clear_log();
  const tptree image =
      ask("TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX",
          param("RESOLUTION", "300") + param("WIDTH", "400") + param("HEIGHT", "200") + param("FILE_TYPE", "1") +
              param("PEN_WIDTH", "2") + param("PEN_COLOR", "0") + param("OPTIONS", "0"));
  EXPECT_EQ(keys(image),
            (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, L"TOKEN_PARAM_IMAGE", TOKEN_PARAM_RETURN_CODE}));
  EXPECT_TRUE(is_png(text(image, L"TOKEN_PARAM_IMAGE")));
  const auto calls = sim::logged("VTSignatureSaveAsStreamEx");
  ASSERT_EQ(calls.size(), 2u);
  // The size query passes the parameters in request order: resolution, width, height, file type,
  // pen width, pen color, options.
  EXPECT_EQ(calls[0], "VTSignatureSaveAsStreamEx(null, &0, 300, 400, 200, 1, 2, 0, 0) = 0");

  // Both report success without bytes: there is no data.
  for (const char* function : {"VTSignatureGetSignData", "VTSignatureSaveAsStreamEx"}) sim::force(function, 0);
  const tptree no_data = ask("TOKEN_CMD_API_SIGNATURE_GET_SIGN_DATA");
  EXPECT_EQ(code(no_data), -85);
  EXPECT_EQ(no_data.count(TOKEN_PARAM_SIGN_DATA), 0u);
  // Sent without parameters; the forced zero length still gives -85 and no image key.
  const tptree no_image = ask("TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX");
  EXPECT_EQ(code(no_image), -85);
  EXPECT_EQ(no_image.count(L"TOKEN_PARAM_IMAGE"), 0u);
}

// A stroke that runs right and turns straight back, in the pad's default image options (the
// whole display, 0x1400) at 300 dpi: every circle of the turn is drawn, so a wider pen reaches
// further right, a pixel for every two of width.
TEST_F(ApiModeCommands, AWiderPenReachesFurtherAtASharpTurn) {
  ASSERT_EQ(code(ask("TOKEN_CMD_API_SIGNATURE_START")), 0);
  // The stroke goes right along y 200 from x 100 to 160, comes straight back to 100, then runs
  // down to y 260. Its rightmost ink is the turn at x 160.
  const vtpadsim_pen_point pen[] = {{100, 200, 500, 0},  {130, 200, 500, 5},  {160, 200, 500, 10},
                                    {130, 200, 500, 15}, {100, 200, 500, 20}, {100, 230, 500, 25},
                                    {100, 260, 500, 30}, {100, 260, 0, 35}};
  ASSERT_EQ(vtpadsim_inject_pen(pen, 8), 0);
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_API_SIGNATURE_STOP")), 0);
  std::vector<int> rightmost;
  for (const char* width : {"12", "14", "16", "20"}) {
    // WIDTH and HEIGHT 0 together with options 0x1400 take the image size from the options, as the
    // test's opening comment describes. FILE_TYPE 2 is a format that imaging::decode_image reads.
    const tptree saved = ask("TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX",
                             param("RESOLUTION", "300") + param("WIDTH", "0") + param("HEIGHT", "0") +
                                 param("FILE_TYPE", "2") + param("PEN_WIDTH", width) + param("PEN_COLOR", "0") +
                                 param("OPTIONS", std::to_string(0x1400)));
    const auto image = imaging::decode_image(utilities::decode_base64(text(saved, L"TOKEN_PARAM_IMAGE")));
    ASSERT_TRUE(image.has_value()) << width;
    // -1 stays when no pixel is inked, which the check on the first width catches.
    int right = -1;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        if ((image->argb_at(x, y) & 0xFFFFFFu) != 0xFFFFFFu) right = std::max(right, x);
    rightmost.push_back(right);
  }
  // Requiring ink at the first width keeps the difference checks from passing on two empty images.
  ASSERT_GT(rightmost[0], 0);
  EXPECT_EQ(rightmost[1] - rightmost[0], 1);
  EXPECT_EQ(rightmost[2] - rightmost[1], 1);
  EXPECT_EQ(rightmost[3] - rightmost[2], 2);
}

// The signature resolution is the display size times three: 640 * 3 = 1920 and 480 * 3 = 1440. The
// Y value is repeated as the code.
TEST_F(ApiModeCommands, SignatureResolutionIsThreeTimesTheDisplay) {
  const tptree resolution = ask("TOKEN_CMD_API_SIGNATURE_GET_RESOLUTION");
  EXPECT_EQ(keys(resolution), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_PAD_X_RESOLUTION,
                                                         TOKEN_PARAM_PAD_Y_RESOLUTION, TOKEN_PARAM_RETURN_CODE}));
  EXPECT_EQ(text(resolution, TOKEN_PARAM_PAD_X_RESOLUTION), L"1920");
  EXPECT_EQ(text(resolution, TOKEN_PARAM_PAD_Y_RESOLUTION), L"1440");
  EXPECT_EQ(text(resolution, TOKEN_PARAM_RETURN_CODE), L"1440");

  // Only the height is forced to fail. The X resolution from the width is still written, Y is
  // missing, and the code is the driver's -7.
  sim::force("VTDisplayGetHeight", -7);
  const tptree failed = ask("TOKEN_CMD_API_SIGNATURE_GET_RESOLUTION");
  EXPECT_EQ(keys(failed), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_PAD_X_RESOLUTION,
                                                     TOKEN_PARAM_RETURN_CODE, TOKEN_PARAM_ERROR_DESCRIPTION}));
  EXPECT_EQ(code(failed), -7);
}

TEST_F(ApiModeCommands, PressedHotSpotIsSentWithItsId) {
  // Hot spot IDs are the add calls' codes: the first is 0, so its code is 0, and the second is 1.
  ASSERT_EQ(code(ask("TOKEN_CMD_API_SENSOR_ADD_HOT_SPOT",
                     param("LEFT", "10") + param("TOP", "10") + param("WIDTH", "50") + param("HEIGHT", "50"))),
            0);
  const tptree second = ask("TOKEN_CMD_API_SENSOR_ADD_HOT_SPOT",
                            param("LEFT", "100") + param("TOP", "100") + param("WIDTH", "50") + param("HEIGHT", "50"));
  ASSERT_EQ(code(second), 1);
  // Mode 1 is set for hot spot 1, the one whose area contains the press.
  ASSERT_EQ(code(ask("TOKEN_CMD_API_SENSOR_SET_HOT_SPOT_MODE", param("MODE", "1") + param("HOTSPOT_ID", "1"))), 0);
  // Clears what the host has sent so far, so the count below holds only the press event.
  host.server.clear();
  // 120, 120 lies inside the second hot spot, which covers 100 to 150 on both axes, and outside
  // the first, which covers 10 to 60.
  ASSERT_EQ(vtpadsim_press(120, 120), 0);
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  ASSERT_EQ(host.server.count(), 1u);
  const tptree event = host.server.last();
  // The event is sent unasked, so it carries CMD instead of an origin and has no return code.
  EXPECT_EQ(keys(event), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD, TOKEN_PARAM_HOTSPOT_ID}));
  EXPECT_EQ(text(event, TOKEN_TYPE), L"TOKEN_TYPE_SEND");
  EXPECT_EQ(text(event, TOKEN_CMD), L"TOKEN_CMD_API_SENSOR_HOT_SPOT_PRESSED");
  EXPECT_EQ(text(event, TOKEN_PARAM_HOTSPOT_ID), L"1");
}

TEST_F(ApiModeCommands, UnknownCommandsBelow310Answer25) {
  for (const char* cmd : {"TOKEN_CMD_API_NO_SUCH_COMMAND", "TOKEN_CMD_SIGNATURE_START", "TOKEN_CMD_SELECTION_DIALOG"}) {
    sim::clear_log();
    const tptree reply = ask(cmd);
    EXPECT_EQ(code(reply), -25) << cmd;
    EXPECT_EQ(text(reply, TOKEN_CMD_ORIGIN), utilities::from_utf8(cmd));
    // Checks that no hot spot or image call was reached, so a refusal cannot have been routed into
    // another command.
    EXPECT_EQ(sim::calls("VTSensorAddHotSpot") + sim::calls("VTDisplaySetImage"), 0) << cmd;
  }
}

}  // namespace
