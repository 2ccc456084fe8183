// An API-mode pad while the Wacom support drives the device: the values that the tablet
// gives instead of the pad driver, and the callback that the support keeps.
#include "../pads/fake_wacom.hpp"
#include "api_fixture.hpp"

namespace {

using namespace apimode_test;

using ApiModeWacom = ApiModeFixture;

TEST_F(ApiModeWacom, AnswersFromTheTabletAndEndsWithTheClose) {
  wacom_installed wacom;
  ASSERT_TRUE(vt::wacom_create());
  open_api_pad();
  EXPECT_EQ(wacom.record.callback, &vt::pad_event_callback);
  EXPECT_EQ(wacom.record.context, static_cast<void*>(host.session->current_pad()));

  const tptree resolution = ask("TOKEN_CMD_API_DISPLAY_GET_RESOLUTION");
  EXPECT_EQ(text(resolution, TOKEN_PARAM_RETURN_CODE), L"0");
  const tptree signature = ask("TOKEN_CMD_API_SIGNATURE_GET_RESOLUTION");
  EXPECT_EQ(text(signature, TOKEN_PARAM_PAD_X_RESOLUTION), L"960");
  EXPECT_EQ(text(signature, TOKEN_PARAM_PAD_Y_RESOLUTION), L"600");
  EXPECT_EQ(code(signature), 600);
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DEVICE_GET_CAPABILITIES", param("INDEX", "0"))), 0);
  EXPECT_EQ(sim::calls("VTDisplayGetResolution") + sim::calls("VTDisplayGetWidth") + sim::calls("VTDisplayGetHeight") +
                sim::calls("VTDeviceGetCapabilities"),
            0);

  // Closing the pad ends Wacom mode.
  EXPECT_EQ(code(ask("TOKEN_CMD_API_DEVICE_CLOSE", param("INDEX", "0"))), 0);
  EXPECT_TRUE(wacom.record.destroyed);
  EXPECT_FALSE(vt::wacom_mode());
}

}  // namespace
