// Where the default signing screen puts its buttons on each group of pads: the positions that
// the simulated driver's README gives to people who press them through its control socket.
#include <gtest/gtest.h>

#include "pad_fixture.hpp"
#include "protocol/tokens.hpp"

namespace {

using namespace pads_test;
using namespace vt::tokens;

class ButtonPositions : public ::testing::Test {
 protected:
  // The session is reset in TearDown, before host itself is destroyed.
  void TearDown() override { host.session.reset(); }
  tptree ask(const std::string& json) { return pads_test::ask(host, json); }
  pad_host host;
};

// Each row gives a pad type, its display size, the x of cancel, retry and OK, and the y shared by
// the buttons. The x values are a sixth, a half and five sixths of the width, truncated: 320 gives
// 53, 160 and 266.
TEST_F(ButtonPositions, EachButtonIsWhereTheDriversReadmeSaysForEachGroup) {
  const struct {
    int type, width, height;
    double cancel_x, retry_x, ok_x, y;
  } groups[] = {
      {1, 320, 160, 53, 160, 266, 20},     {11, 640, 480, 106, 320, 533, 28},   {15, 800, 480, 133, 400, 666, 28},
      {21, 1280, 800, 213, 640, 1066, 28}, {31, 768, 1366, 128, 384, 640, 50},
  };
  for (const auto& group : groups) {
    SCOPED_TRACE(group.type);
    // The simulator holds only this one pad before host is renewed, so the new session finds it at
    // index 0.
    sim::reset_one_pad(group.type, group.width, group.height);
    host.renew();
    // Buttons appear only after this sequence: set the interface version, search HID pads, open
    // index 0 and start a signature. Each step after the first must return code 0.
    ask(request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"3.1.0.0\""));
    ASSERT_EQ(code(ask(request("TOKEN_CMD_SEARCH_FOR_PADS", ",\"TOKEN_PARAM_PAD_SUBSET\":\"HID\""))), 0);
    ASSERT_EQ(code(ask(request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""))), 0);
    ASSERT_EQ(code(ask(request("TOKEN_CMD_SIGNATURE_START", ",\"TOKEN_PARAM_FIELD_NAME\":\"Signature\""))), 0);
    const std::pair<double, const wchar_t*> buttons[] = {{group.retry_x, TOKEN_CMD_SIGNATURE_RETRY},
                                                         {group.cancel_x, TOKEN_CMD_SIGNATURE_CANCEL},
                                                         {group.ok_x, TOKEN_CMD_SIGNATURE_CONFIRM}};
    for (const auto& [x, event] : buttons) {
      // The message log is cleared before each press, so a count of 1 shows that the press
      // produced exactly one event.
      host.server.clear();
      ASSERT_EQ(vtpadsim_press(x, group.y), 0) << "at " << x << ", " << group.y;
      ASSERT_EQ(vtpadsim_wait_events(5000), 0);
      ASSERT_EQ(host.server.count(), 1u);
      // Each press must produce exactly the event of the button at that x.
      EXPECT_EQ(host.server.last().get<std::wstring>(TOKEN_CMD), event);
    }
    // The pad is closed so the next group starts fresh; the result of the close is not checked.
    ask(request("TOKEN_CMD_CLOSE_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""));
  }
}

}  // namespace
