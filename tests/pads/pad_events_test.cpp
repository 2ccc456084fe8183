// Pad events: points, scroll positions and disconnections turned into event messages, and
// the events that must stay silent.
#include <gtest/gtest.h>

#include "fake_wacom.hpp"
#include "pad_fixture.hpp"
#include "protocol/tokens.hpp"

namespace {

using namespace pads_test;
using namespace vt::tokens;

// The simulator is reset for each test, and TearDown ends the session, which closes any pad it
// still holds.
class PadEvents : public ::testing::Test {
 protected:
  void SetUp() override { sim::reset_one_pad(11, 640, 480); }
  void TearDown() override { host.session.reset(); }
  pad_host host;
};

TEST_F(PadEvents, PointIsScaledByTheDriverAndPressureBecomesAFlag) {
  const struct {
    const wchar_t* version;
    int32_t factor;
  } versions[] = {{L"1.0.0.0", 1}, {L"1.0.2.3", 1}, {L"1.0.2.4", 3}, {L"3.1.0.0", 3}};
  vt::defaultpad* pad = host.open();
  for (const auto& v : versions) {
    host.set_version(v.version);
    const struct {
      int32_t pressure;
      const wchar_t* flag;
    } pressures[] = {{300, L"1"}, {0, L"0"}, {-1, L"-1"}};
    for (const auto& p : pressures) {
      host.server.clear();
      // Point data holds four int32 values: x, y, pressure and time, 16 bytes in all.
      deliver(4, {1000, 500, p.pressure, 77}, pad);
      ASSERT_EQ(host.server.count(), 1u) << v.version;
      const tptree event = host.server.last();
      EXPECT_EQ(text(event, TOKEN_TYPE), TOKEN_TYPE_SEND);
      EXPECT_EQ(text(event, TOKEN_CMD), TOKEN_CMD_SIGNATURE_POINT);
      const tptree& point = event.get_child(TOKEN_PARAM_POINT);
      EXPECT_EQ(text(point, L"x"), std::to_wstring(VTSignatureScaleToDisplay(1000 * v.factor))) << v.version;
      EXPECT_EQ(text(point, L"y"), std::to_wstring(VTSignatureScaleToDisplay(500 * v.factor))) << v.version;
      EXPECT_EQ(text(point, L"p"), p.flag);
    }
  }
}

// Point data is read only at exactly 16 bytes; 12 bytes gives a zero point with flag "0", yet one
// message is still sent.
TEST_F(PadEvents, PointDataOfAnotherSizeIsDispatchedAsZero) {
  vt::defaultpad* pad = host.open();
  deliver(4, {1000, 500, 300}, pad);  // 12 bytes
  ASSERT_EQ(host.server.count(), 1u);
  const tptree event = host.server.last();
  const tptree& point = event.get_child(TOKEN_PARAM_POINT);
  EXPECT_EQ(text(point, L"x"), std::to_wstring(VTSignatureScaleToDisplay(0)));
  EXPECT_EQ(text(point, L"p"), L"0");
}

TEST_F(PadEvents, ScrollEventFromInterface150) {
  vt::defaultpad* pad = host.open();
  host.set_version(L"1.4.0.0");
  deliver(3, {12, 345}, pad);
  EXPECT_EQ(host.server.count(), 0u);
  host.set_version(L"1.5.0.0");
  deliver(3, {12, 345}, pad);
  ASSERT_EQ(host.server.count(), 1u);
  const tptree event = host.server.last();
  EXPECT_EQ(text(event, TOKEN_CMD), TOKEN_CMD_API_DISPLAY_SCROLL_POS_CHANGED);
  EXPECT_EQ(text(event, TOKEN_PARAM_X_POS), L"12");
  EXPECT_EQ(text(event, TOKEN_PARAM_Y_POS), L"345");
}

// Types 2 and 9, null data and a null context all send nothing, and the open pad stays where it
// is.
TEST_F(PadEvents, TypesTwoAndNineAndNullDataAreSilent) {
  vt::defaultpad* pad = host.open();
  deliver(2, {0}, pad);
  deliver(9, {1000, 500, 1, 0}, pad);
  vt::pad_event_callback(4, nullptr, 16, pad);
  const int32_t point[] = {1, 2, 3, 4};
  vt::pad_event_callback(4, point, 16, nullptr);
  EXPECT_EQ(host.server.count(), 0u);
  EXPECT_EQ(host.session->current_pad(), pad);
}

// A type 0 event carrying the open pad's index sends DISCONNECT and clears the session's pad, the
// slot and the pad in the last-event record. The later event, which still names the old pad, then
// sends nothing, so the count stays at one.
TEST_F(PadEvents, DisconnectionOfTheOpenPadIsSentAndLeavesTheSessionWithoutPad) {
  vt::defaultpad* pad = host.open(0);
  deliver(0, {0}, pad);
  ASSERT_EQ(host.server.count(), 1u);
  const tptree event = host.server.last();
  EXPECT_EQ(text(event, TOKEN_TYPE), TOKEN_TYPE_SEND);
  EXPECT_EQ(text(event, TOKEN_CMD), TOKEN_CMD_DISCONNECT);
  EXPECT_EQ(text(event, TOKEN_PARAM_PAD_INDEX), L"0");
  EXPECT_EQ(host.session->current_pad(), nullptr);
  EXPECT_EQ(host.slot.load(), nullptr);
  EXPECT_EQ(vt::last_pad_event().pad_, nullptr);
  // The pad is gone: a late event for it reaches nothing.
  deliver(4, {1000, 500, 1, 0}, pad);
  EXPECT_EQ(host.server.count(), 1u);
}

// The event names index 1 while the open pad is index 0, so no message is sent and the pad stays.
TEST_F(PadEvents, DisconnectionOfAnotherIndexIsOnlyTraced) {
  vt::defaultpad* pad = host.open(0);
  deliver(0, {1}, pad);
  EXPECT_EQ(host.server.count(), 0u);
  EXPECT_EQ(host.session->current_pad(), pad);
}

// While writing is off, the point is dropped and the disconnection neither goes out nor removes
// the pad.
TEST_F(PadEvents, NothingIsSentWhileWritingIsNotAllowed) {
  vt::defaultpad* pad = host.open(0);
  vt::writing_to_client_allowed = false;
  deliver(4, {1000, 500, 1, 0}, pad);
  deliver(0, {0}, pad);
  EXPECT_EQ(host.server.count(), 0u);
  EXPECT_EQ(host.session->current_pad(), pad);  // a disconnection then leaves the pad in place
}

// destroy_pads turns writing off, so events still naming the closed pad send nothing.
TEST_F(PadEvents, NoEventAfterThePadIsClosed) {
  vt::defaultpad* pad = host.open(0);
  host.session->destroy_pads(0);
  EXPECT_FALSE(vt::writing_to_client_allowed);
  deliver(4, {1000, 500, 1, 0}, pad);
  deliver(0, {0}, pad);
  EXPECT_EQ(host.server.count(), 0u);
}

// Each event writes only its own fields to the record: the scroll event sets the type and
// scroll_y, while x and time remain from the point before.
TEST_F(PadEvents, RecordKeepsWhatLaterEventsDoNotWrite) {
  vt::defaultpad* pad = host.open(0);
  host.set_version(L"1.5.0.0");
  deliver(4, {10, 20, 30, 40}, pad);
  deliver(3, {5, 6}, pad);
  const vt::pad_event_data& record = vt::last_pad_event();
  EXPECT_EQ(record.type_, 3u);
  EXPECT_EQ(record.x_, 10);
  EXPECT_EQ(record.time_, 40);
  EXPECT_EQ(record.scroll_y_, 6);
  EXPECT_EQ(record.pad_, pad);
}

}  // namespace

namespace {

using namespace pads_test;
using namespace vt::tokens;

// With one tablet counted, the pad takes its type and rate from the Wacom support and registers
// its callback there, so the simulator's VTControlSetCallback is never called.
TEST(PadEventsWacom, PointIsScaledByTheTabletFactorsAndTheCallbackIsKeptByTheSupport) {
  // The simulator lists no pads, so the single device counted is the tablet.
  sim::configure("{\"pads\":[]}");
  wacom_installed wacom;
  wacom.record.tablets = 1;
  ASSERT_EQ(vt::device_get_count(), 1);
  pad_host host;
  vt::defaultpad* pad = host.open();
  EXPECT_EQ(pad->pad_type(), 300);
  EXPECT_EQ(pad->sampling_rate(), 200);  // a report rate stays as it is
  EXPECT_EQ(pad->display_resolution(), 0.0);
  EXPECT_EQ(wacom.record.callback, &vt::pad_event_callback);
  EXPECT_EQ(wacom.record.context, pad);
  EXPECT_EQ(sim::calls("VTControlSetCallback"), 0);

  // y traces the same way as x: 2000 × 3 × 0.125 = 750.
  deliver(4, {1000, 2000, 5, 0}, pad);
  ASSERT_EQ(host.server.count(), 1u);
  const tptree event = host.server.last();
  const tptree& point = event.get_child(TOKEN_PARAM_POINT);
  EXPECT_EQ(text(point, L"x"), L"187");  // 3000 * 0.0625 = 187.5, truncated
  EXPECT_EQ(text(point, L"y"), L"750");

  host.session->destroy_pads(0);  // closes the tablet and ends Wacom mode
  EXPECT_FALSE(vt::wacom_mode());
  // Closing deregisters the callback, and the destroyed flag shows that the support object itself
  // was deleted.
  EXPECT_EQ(wacom.record.callback, nullptr);
  EXPECT_TRUE(wacom.record.destroyed);
}

}  // namespace
