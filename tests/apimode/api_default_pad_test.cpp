// From interface 3.1.0.0 an API-mode pad serves the default screens too: their requests and
// the presses of their buttons go to the default pad; below it they stay API mode's.
#include "api_fixture.hpp"

namespace {

using namespace apimode_test;

class ApiModeDefaultPad : public ApiModeFixture {
 protected:
  void SetUp() override {
    ApiModeFixture::SetUp();
    open_api_pad();
  }

  // The events the driver delivers for a press at a display position.
  std::vector<tptree> press(double x, double y) {
    host.server.clear();
    EXPECT_EQ(vtpadsim_press(x, y), 0);
    EXPECT_EQ(vtpadsim_wait_events(5000), 0);
    std::vector<tptree> events;
    for (std::size_t i = 0; i < host.server.count(); ++i) events.push_back(host.server.message(i));
    return events;
  }

  // A hot-spot event as the driver would deliver it, whatever hot spots exist.
  std::vector<tptree> hot_spot_event(int32_t id) {
    host.server.clear();
    EXPECT_EQ(vtpadsim_inject_event(1, &id, sizeof id), 0);
    EXPECT_EQ(vtpadsim_wait_events(5000), 0);
    std::vector<tptree> events;
    for (std::size_t i = 0; i < host.server.count(); ++i) events.push_back(host.server.message(i));
    return events;
  }
};

// The OK button of the default signing screen on a 640 x 480 pad of type 11.
constexpr double ok_x = 533;
constexpr double ok_y = 28;

TEST_F(ApiModeDefaultPad, SigningScreenOnlyFromInterface310) {
  const tptree refused = ask("TOKEN_CMD_SIGNATURE_START", param("FIELD_NAME", "Signature"));
  EXPECT_EQ(code(refused), -25);
  EXPECT_EQ(text(refused, TOKEN_CMD_ORIGIN), L"TOKEN_CMD_SIGNATURE_START");
  EXPECT_EQ(sim::calls("VTSensorAddHotSpot"), 0);

  host.set_version(L"3.1.0.0");
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", param("FIELD_NAME", "Signature"))), 0);
  EXPECT_EQ(sim::calls("VTSensorAddHotSpot"), 3);
  EXPECT_EQ(sim::calls("VTSignatureStart"), 1);
}

TEST_F(ApiModeDefaultPad, DefaultButtonsGiveTheDefaultEventsFrom310) {
  host.set_version(L"3.1.0.0");
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", param("FIELD_NAME", "Signature"))), 0);

  std::vector<tptree> events = press(ok_x, ok_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], TOKEN_CMD), L"TOKEN_CMD_SIGNATURE_CONFIRM");
  EXPECT_EQ(events[0].count(TOKEN_PARAM_HOTSPOT_ID), 0u);

  // The same button below 3.1.0.0 is an API hot spot like any other.
  host.set_version(L"1.7.0.0");
  events = press(ok_x, ok_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], TOKEN_CMD), L"TOKEN_CMD_API_SENSOR_HOT_SPOT_PRESSED");
  EXPECT_FALSE(text(events[0], TOKEN_PARAM_HOTSPOT_ID).empty());
}

TEST_F(ApiModeDefaultPad, OtherIdsStayApiEventsFrom310) {
  host.set_version(L"3.1.0.0");
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", param("FIELD_NAME", "Signature"))), 0);
  const tptree added = ask("TOKEN_CMD_API_SENSOR_ADD_HOT_SPOT",
                           param("LEFT", "10") + param("TOP", "300") + param("WIDTH", "40") + param("HEIGHT", "40"));
  ASSERT_GE(code(added), 0);
  const std::vector<tptree> events = hot_spot_event(code(added));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], TOKEN_CMD), L"TOKEN_CMD_API_SENSOR_HOT_SPOT_PRESSED");
  EXPECT_EQ(text(events[0], TOKEN_PARAM_HOTSPOT_ID), std::to_wstring(code(added)));
}

TEST_F(ApiModeDefaultPad, ButtonsNotDrawnAreNoDefaultButtons) {
  // -1 marks a default button that was never drawn; an event carrying it is no press of one.
  host.set_version(L"3.1.0.0");
  const std::vector<tptree> events = hot_spot_event(-1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], TOKEN_CMD), L"TOKEN_CMD_API_SENSOR_HOT_SPOT_PRESSED");
  EXPECT_EQ(text(events[0], TOKEN_PARAM_HOTSPOT_ID), L"-1");
}

TEST_F(ApiModeDefaultPad, DefaultRequestsAreAnsweredByTheDefaultPadFrom310) {
  host.set_version(L"3.1.0.0");
  // Answered as a default-mode pad answers them: no capture runs, so stopping has nothing to stop.
  const tptree stop = ask("TOKEN_CMD_SIGNATURE_STOP");
  EXPECT_EQ(text(stop, TOKEN_CMD_ORIGIN), L"TOKEN_CMD_SIGNATURE_STOP");
  EXPECT_EQ(sim::calls("VTSignatureStop"), 1);
  // A text no pad knows is the default pad's -25 too.
  const tptree unknown = ask("TOKEN_CMD_NO_PAD_KNOWS");
  EXPECT_EQ(code(unknown), -25);
  EXPECT_EQ(text(unknown, TOKEN_CMD_ORIGIN), L"TOKEN_CMD_NO_PAD_KNOWS");
}

}  // namespace
