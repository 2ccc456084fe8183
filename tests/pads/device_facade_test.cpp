// The device facade: pads of the driver first, Wacom tablets when it finds none.
#include <gtest/gtest.h>

#include "device/device_facade.hpp"
#include "fake_wacom.hpp"
#include "pad_fixture.hpp"
#include "utilities/error_description.hpp"

namespace {

using namespace pads_test;

// Simulator configuration with an empty list of pads.
const char* no_pads = "{\"pads\":[]}";

// Without Wacom support installed, an empty list counts 0 and Wacom mode stays off. A forced count
// error of -7 is returned unchanged.
TEST(DeviceFacade, NoPadAndNoWacomSupportCountsZero) {
  sim::configure(no_pads);
  EXPECT_EQ(vt::device_get_count(), 0);
  EXPECT_FALSE(vt::wacom_mode());
  sim::force("VTDeviceGetCount", -7);
  EXPECT_EQ(vt::device_get_count(), -7);  // nothing counted the error away
}

// With Wacom support but no tablet, the count is 0 and the support object sees only "count" and
// "close", then is destroyed.
TEST(DeviceFacade, NoPadAndNoTabletLeavesNoSupportBehind) {
  sim::configure(no_pads);
  wacom_installed wacom;
  EXPECT_EQ(vt::device_get_count(), 0);
  EXPECT_FALSE(vt::wacom_mode());
  EXPECT_TRUE(wacom.record.destroyed);
  EXPECT_EQ(wacom.record.calls, (std::vector<std::string>{"count", "close"}));
}

// A driver count error followed by finding no tablet gives 0, not -7.
TEST(DeviceFacade, CountingErrorThenNoTabletGivesZero) {
  sim::configure(no_pads);
  wacom_installed wacom;
  sim::force("VTDeviceGetCount", -7);
  EXPECT_EQ(vt::device_get_count(), 0);
}

// Two tablets still count as one pad, opened at index 0, and Wacom mode turns on.
TEST(DeviceFacade, TwoTabletsAreListedAsOneOpenPad) {
  sim::configure(no_pads);
  wacom_installed wacom;
  wacom.record.tablets = 2;
  EXPECT_EQ(vt::device_get_count(), 1);
  EXPECT_TRUE(vt::wacom_mode());
  EXPECT_TRUE(utilities::wacom_support_exists());
  EXPECT_EQ(wacom.record.calls, (std::vector<std::string>{"count", "open 0"}));

  sim::clear_log();
  // In Wacom mode these calls return 0, and the info calls fill in fixed values: a serial of ten
  // zeros, type 300 and firmware "1.02". The empty call log shows that none of them reached the
  // driver.
  EXPECT_EQ(vt::device_set_com_port(L"HID"), 0);
  EXPECT_EQ(vt::device_get_capabilities(0), 0);
  EXPECT_EQ(vt::display_set_target(3), 0);
  EXPECT_EQ(vt::display_set_image_from_store(1), 0);
  char16_t serial[16] = {};
  int32_t type = 0;
  EXPECT_EQ(vt::device_get_info(serial, &type, 0), 0);
  EXPECT_EQ(std::u16string(serial), u"0000000000");
  EXPECT_EQ(type, 300);
  char16_t firmware[16] = {};
  EXPECT_EQ(vt::device_get_version(firmware, 0), 0);
  EXPECT_EQ(std::u16string(firmware), u"1.02");
  EXPECT_TRUE(vtpadsim::call_log().empty());  // nothing reached the driver

  // A count that finds pads of the driver keeps Wacom mode.
  sim::configure("{\"pads\":[{\"type\":11,\"port\":\"HID\"}]}");
  EXPECT_EQ(vt::device_get_count(), 1);
  EXPECT_TRUE(vt::wacom_mode());

  // Releasing turns Wacom mode off and closes and removes the support object. A second release has
  // nothing left to do.
  vt::release_wacom_support();
  EXPECT_FALSE(vt::wacom_mode());
  EXPECT_FALSE(utilities::wacom_support_exists());
  EXPECT_EQ(wacom.record.calls.back(), "close");
  vt::release_wacom_support();  // without a support object: nothing
}

// With a driver pad present, each facade call returns what the driver gives, the forced -4 from
// capabilities included. Setting the port returns the same as calling the driver directly.
TEST(DeviceFacade, NormalBranchesReachTheDriver) {
  sim::configure("{\"pads\":[{\"type\":11,\"port\":\"HID\",\"capabilities\":64}]}");
  EXPECT_EQ(vt::device_set_com_port(L"HID"), VTDeviceSetComPort(u"HID"));
  EXPECT_EQ(vt::device_get_count(), 1);
  EXPECT_EQ(vt::device_get_capabilities(0), 64);
  sim::force("VTDeviceGetCapabilities", -4);
  EXPECT_EQ(vt::device_get_capabilities(0), -4);
}

}  // namespace
