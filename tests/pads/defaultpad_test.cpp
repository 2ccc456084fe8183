// The default pad: construction per pad group, tear-down, the request table and the images.
#include <gtest/gtest.h>

#include <algorithm>

#include "bitmap_handle.h"
#include "image_codec.h"
#include "pad_fixture.hpp"
#include "protocol/tokens.hpp"
#include "resource_lookup.h"

namespace {

using namespace pads_test;
using namespace vt::tokens;
using kind = vt::defaultpad::bitmap_kind;

class DefaultPad : public ::testing::Test {
 protected:
  // Restores any image a test removed or replaced, so later tests see the full set.
  void TearDown() override {
    host.session.reset();
    resources::testing::restore_all();
  }
  pad_host host;
};

// Per pad type: the dialog height and the image ids of background, cancel and empty box. Known
// groups lose a band from the display height (480 to 424, 160 to 120, 800 to 744, 1366 to 1266),
// while unknown type 99 keeps 480 and has image ids of 0.
TEST_F(DefaultPad, DialogSizeAndImagesPerGroup) {
  const struct {
    int32_t type, width, height, dialog_height, background, cancel, empty_box;
  } cases[] = {
      {1, 320, 160, 120, 111, 103, 130},  {2, 320, 160, 120, 111, 103, 130},
      {11, 640, 480, 424, 110, 102, 131}, {15, 800, 480, 424, 113, 116, 132},
      {22, 1280, 800, 744, 117, 120, 133}, {33, 768, 1366, 1266, 112, 101, 134},
      {99, 640, 480, 480, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    host.renew();
    sim::reset_one_pad(c.type, c.width, c.height);
    vt::defaultpad* pad = host.open();
    EXPECT_EQ(pad->pad_type(), c.type);
    EXPECT_EQ(pad->dialog_width(), c.width);
    EXPECT_EQ(pad->dialog_height(), c.dialog_height);
    EXPECT_EQ(pad->pad_bitmap_id(kind::background), c.background);
    EXPECT_EQ(pad->pad_bitmap_id(kind::cancel), c.cancel);
    EXPECT_EQ(pad->pad_bitmap_id(kind::empty_box), c.empty_box);
  }
}

// With image 112 removed, type 31 keeps the full 1366 as dialog height, where type 33, whose
// background is 112, gets 1266 in the table above.
TEST_F(DefaultPad, GroupESubtractsNothingWhenImage112IsMissing) {
  resources::testing::remove(112);
  sim::reset_one_pad(31, 768, 1366);
  EXPECT_EQ(host.open()->dialog_height(), 1366);
}

// Modes 0 to 3 map to 125, 250, 500 and 280. Any other value, negative error codes included, comes
// back unchanged as the rate.
TEST_F(DefaultPad, SampleRateModes) {
  const struct {
    int32_t mode, rate;
  } cases[] = {{0, 125}, {1, 250}, {2, 500}, {3, 280}, {7, 7}, {-9, -9}};
  for (const auto& c : cases) {
    host.renew();
    sim::reset_one_pad(11, 640, 480);
    sim::force("VTSensorGetSampleRateMode", c.mode);
    EXPECT_EQ(host.open()->sampling_rate(), c.rate) << c.mode;
  }
}

// A negative width from the driver is stored unchanged as display and dialog width. The height is
// read on its own and is still 480.
TEST_F(DefaultPad, FailingWidthIsKeptAsTheCode) {
  sim::reset_one_pad(11, 640, 480);
  sim::force("VTDisplayGetWidth", -12);
  vt::defaultpad* pad = host.open();
  EXPECT_EQ(pad->display_width(), -12);
  EXPECT_EQ(pad->dialog_width(), -12);
  EXPECT_EQ(pad->display_height(), 480);
}

// Opening allows writing to the client and sets the app name once. Destroying the pads clears that
// flag, and VTDeviceClose runs twice, each time with argument 0.
TEST_F(DefaultPad, ConstructionRegistersTheCallbackAndDestructionClosesTwice) {
  sim::reset_one_pad(11, 640, 480);
  sim::clear_log();
  host.open(0);
  EXPECT_TRUE(vt::writing_to_client_allowed);
  EXPECT_EQ(sim::calls("VTControlSetAppName"), 1);
  sim::clear_log();
  host.session->destroy_pads(0);
  EXPECT_FALSE(vt::writing_to_client_allowed);
  EXPECT_EQ(sim::calls("VTControlSetCallback"), 2);  // removed by each destructor
  const auto closes = sim::logged("VTDeviceClose");
  ASSERT_EQ(closes.size(), 2u);
  for (const auto& line : closes) EXPECT_NE(line.find("(0)"), std::string::npos) << line;
}

// Each case is a command refused at that interface version, or unknown. The answer is exactly one
// response with the command as origin, code -25 and an error description, and the certificate
// export is never called.
TEST_F(DefaultPad, RequestTableGatesAndUnknownCommands) {
  sim::reset_one_pad(11, 640, 480);
  host.open();
  const struct {
    const wchar_t* version;
    const wchar_t* cmd;
  } cases[] = {
      {L"1.6.0.0", TOKEN_CMD_SIGNING_CERT},
      {L"1.3.0.0", TOKEN_CMD_SELECTION_DIALOG},
      {L"3.1.0.0", L"TOKEN_CMD_NO_SUCH_COMMAND"},
      {L"3.1.0.0", L"TOKEN_CMD_API_DISPLAY_ERASE"},
  };
  for (const auto& c : cases) {
    host.set_version(c.version);
    host.server.clear();
    sim::clear_log();
    tptree request;
    request.put(TOKEN_TYPE, TOKEN_TYPE_REQUEST);
    request.put(TOKEN_CMD, c.cmd);
    host.session->current_pad()->handle_request(request);
    ASSERT_EQ(host.server.count(), 1u) << c.cmd;
    const tptree answer = host.server.last();
    EXPECT_EQ(text(answer, TOKEN_TYPE), TOKEN_TYPE_RESPONSE);
    EXPECT_EQ(text(answer, TOKEN_CMD_ORIGIN), c.cmd);
    EXPECT_EQ(text(answer, TOKEN_PARAM_RETURN_CODE), L"-25");
    EXPECT_EQ(answer.count(TOKEN_PARAM_ERROR_DESCRIPTION), 1u);
    EXPECT_EQ(sim::calls("VTRSASaveSigningCertAsStream"), 0);
  }
}

// Only request-type messages are answered: a send-type message gets no reply. A request without
// TOKEN_CMD throws out of handle_request.
TEST_F(DefaultPad, RequestThatIsNoRequestGetsNoAnswer) {
  sim::reset_one_pad(11, 640, 480);
  host.open();
  tptree request;
  request.put(TOKEN_TYPE, TOKEN_TYPE_SEND);
  request.put(TOKEN_CMD, TOKEN_CMD_SIGNATURE_START);
  host.session->current_pad()->handle_request(request);
  EXPECT_EQ(host.server.count(), 0u);
  tptree without_cmd;
  without_cmd.put(TOKEN_TYPE, TOKEN_TYPE_REQUEST);
  EXPECT_ANY_THROW(host.session->current_pad()->handle_request(without_cmd));
}

class DefaultPadImages : public DefaultPad {
 protected:
  // Every image test starts from one type-11 pad of 640x480. DefaultPad's TearDown still runs
  // afterwards.
  void SetUp() override { sim::reset_one_pad(11, 640, 480); }
};

// The hot spot takes its size from image 102 and is logged as (10, 4, 48, 48). The returned id is
// also written to hot_spot, and the image is drawn once. After clear_sign_area a second button can
// still be added.
TEST_F(DefaultPadImages, ButtonHotSpotTakesTheImageSizeAndStoresTheId) {
  vt::defaultpad* pad = host.open();
  sim::clear_log();
  int32_t hot_spot = -1;
  const int32_t result = pad->add_button_hot_spot(102, 10, 4, hot_spot);
  EXPECT_GE(result, 0);
  EXPECT_EQ(hot_spot, result);
  const auto added = sim::logged("VTSensorAddHotSpot");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_NE(added[0].find("(10, 4, 48, 48)"), std::string::npos) << added[0];
  EXPECT_EQ(sim::calls("VTDisplaySetImage"), 1);

  EXPECT_GE(pad->clear_sign_area(), 0);
  int32_t other = -1;
  pad->add_button_hot_spot(105, 500, 4, other);
  EXPECT_GE(other, 0);
}

// The removed image has no entry, and the replaced junk keeps an entry that did not decode. Both
// of them, and id 100, give -1 without drawing or touching hot_spot, while image 110 still draws.
TEST_F(DefaultPadImages, MissingOrCorruptImageDrawsNothing) {
  resources::testing::remove(102);
  resources::testing::replace(105, {0x89, 'P', 'N', 'G', 1, 2, 3});
  vt::defaultpad* pad = host.open();
  EXPECT_EQ(pad->bitmap(102), nullptr);
  ASSERT_NE(pad->bitmap(105), nullptr);  // kept, but it did not decode
  EXPECT_FALSE(pad->bitmap(105)->decoded());
  sim::clear_log();
  int32_t hot_spot = -1;
  EXPECT_EQ(pad->add_button_hot_spot(102, 0, 0, hot_spot), -1);
  EXPECT_EQ(pad->draw_pad_bitmap(105, 0, 0), -1);
  EXPECT_EQ(pad->draw_pad_bitmap(100, 0, 0), -1);
  EXPECT_EQ(hot_spot, -1);
  EXPECT_EQ(sim::calls("VTDisplaySetImage"), 0);
  EXPECT_GE(pad->draw_pad_bitmap(110, 0, 0), 0);
}

// The live bitmap count must be the same after a draw, a button and a draw whose display call is
// forced to -7, which is passed back. So the handle is freed on the error path too.
TEST_F(DefaultPadImages, DrawingLeavesNoBitmapHandleBehind) {
  vt::defaultpad* pad = host.open();
  const int64_t before = imaging::live_bitmap_count();
  int32_t hot_spot = -1;
  pad->draw_pad_bitmap(110, 0, 0);
  pad->add_button_hot_spot(108, 296, 4, hot_spot);
  sim::force("VTDisplaySetImage", -7);
  EXPECT_EQ(pad->draw_pad_bitmap(122, 0, 0), -7);
  EXPECT_EQ(imaging::live_bitmap_count(), before);
}

// The forced -4 from clearing the sign rectangle is returned, and the hot spots are never cleared.
TEST_F(DefaultPadImages, ClearSignAreaStopsAtTheFirstFailure) {
  vt::defaultpad* pad = host.open();
  sim::force("VTSensorClearSignRect", -4);
  sim::clear_log();
  EXPECT_EQ(pad->clear_sign_area(), -4);
  EXPECT_EQ(sim::calls("VTSensorClearHotSpots"), 0);
}

// Empty or undecodable bytes leave the handle null. A transparent 2x1 PNG gives a bitmap 2 wide
// whose colour bits are white, and delete_bitmap must return true for it.
TEST(DefaultPadImageFile, ImageFromBytesOverWhite) {
  HBITMAP bitmap = nullptr;
  vt::defaultpad::get_image_hbitmap({}, bitmap);
  EXPECT_EQ(bitmap, nullptr);
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  vt::defaultpad::get_image_hbitmap(junk, bitmap);
  EXPECT_EQ(bitmap, nullptr);

  // A transparent 2x1 image: its pixels come out white.
  imaging::image transparent = imaging::make_image(2, 1, imaging::pixel_format::argb32);
  const std::vector<uint8_t> png = imaging::encode_png(transparent);
  vt::defaultpad::get_image_hbitmap(png, bitmap);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, 2);
  EXPECT_EQ(bitmap->argb[0] & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_TRUE(imaging::delete_bitmap(bitmap));
}

}  // namespace
