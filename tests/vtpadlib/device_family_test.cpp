// Port selection, counting, per-pad queries, open and close, and the configurations of the
// pad groups.
#include <algorithm>
#include <array>

#include "pad_fixture.h"

namespace {

using vtpadlib_device = pad_test;

// Reads the serial of each pad the latest count found, in index order. A failing VTDeviceGetInfo
// is reported, but the loop goes on. Serials fit the 16 units, as texts_never_exceed_sixteen_units
// checks.
std::vector<std::u16string> counted_serials() {
  std::vector<std::u16string> serials;
  const int32_t count = VTDeviceGetCount();
  for (int32_t i = 0; i < count; ++i) {
    std::array<char16_t, 16> serial{};
    int32_t type = 0;
    EXPECT_EQ(VTDeviceGetInfo(serial.data(), &type, i), 0);
    serials.emplace_back(serial.data());
  }
  return serials;
}

TEST_F(vtpadlib_device, default_pad_is_one_type_11_pad_on_hid) {
  ASSERT_EQ(VTDeviceGetCount(), 1);
  std::array<char16_t, 16> serial{};
  int32_t type = 0;
  ASSERT_EQ(VTDeviceGetInfo(serial.data(), &type, 0), 0);
  EXPECT_EQ(type, 11);
  // The default HID pad reports port 0.
  EXPECT_EQ(VTDeviceGetComPort(0), 0);
  ASSERT_EQ(VTDeviceOpen(0, 0), 0);
  EXPECT_EQ(VTDisplayGetWidth(), 640);
  EXPECT_EQ(VTDisplayGetHeight(), 480);
}

TEST_F(vtpadlib_device, port_selection_decides_what_is_counted_and_indexed) {
  configure(test_config("mixed_ports.json"));
  struct selection_case {
    const char16_t* ports;
    std::vector<std::u16string> serials;
  };
  const std::vector<selection_case> cases = {
      {u"", {u"HID00001", u"COM00003", u"COM00005", u"IP000007", u"HID00002"}},
      {u"-1", {u"HID00001", u"COM00003", u"COM00005", u"IP000007", u"HID00002"}},
      {u"HID", {u"HID00001", u"HID00002"}},
      {u"all", {u"HID00001", u"COM00003", u"COM00005", u"IP000007", u"HID00002"}},
      {u"ALL", {u"HID00001", u"COM00003", u"COM00005", u"IP000007", u"HID00002"}},
      {u"COM5", {u"COM00005"}},
      {u"com3", {u"COM00003"}},
      {u"3", {u"COM00003"}},
      {u"IP=10.0.0.7", {u"IP000007"}},
      {u"HID;COM5;IP=10.0.0.7", {u"HID00001", u"COM00005", u"IP000007", u"HID00002"}},
      {u";COM4;", {}},
  };
  for (const auto& c : cases) {
    // The selection is narrowed unit by unit to a std::string, only for the failure message.
    ASSERT_EQ(VTDeviceSetComPort(c.ports), 0) << std::string(c.ports, c.ports + std::char_traits<char16_t>::length(c.ports));
    EXPECT_EQ(counted_serials(), c.serials);
  }
}

TEST_F(vtpadlib_device, an_invalid_selection_is_refused_and_changes_nothing) {
  configure(test_config("mixed_ports.json"));
  ASSERT_EQ(VTDeviceSetComPort(u"HID"), 0);
  for (const char16_t* bad : {u"USB", u"COM", u"COMx", u"IP=", u"HID;nonsense", u"COM999"}) {
    // Each is refused with -3. The count of 2 afterwards shows the HID selection stays in force.
    EXPECT_EQ(VTDeviceSetComPort(bad), -3);
  }
  // A null selection gives -2 rather than -3.
  EXPECT_EQ(VTDeviceSetComPort(nullptr), -2);
  EXPECT_EQ(VTDeviceGetCount(), 2);
}

TEST_F(vtpadlib_device, indices_follow_the_last_count_not_the_last_selection) {
  configure(test_config("mixed_ports.json"));
  ASSERT_EQ(VTDeviceSetComPort(u"COM3;COM5"), 0);
  ASSERT_EQ(VTDeviceGetCount(), 2);
  // Selecting again does not recount. Until VTDeviceGetCount runs, index 1 still means COM00005
  // from the "COM3;COM5" count.
  ASSERT_EQ(VTDeviceSetComPort(u"IP=10.0.0.7"), 0);
  EXPECT_EQ(VTDeviceGetComPort(1), 5) << "still the pads of the count";
  ASSERT_EQ(VTDeviceGetCount(), 1);
  EXPECT_EQ(VTDeviceGetComPort(0), 0);
  // After the recount, index 0 is the IP pad: port 0, connection type 2, and its address as text.
  EXPECT_EQ(VTDeviceGetConnectionType(0), 2);
  std::array<char16_t, 32> ip{};
  ASSERT_EQ(VTDeviceGetIPAddress(ip.data(), 0), 0);
  EXPECT_EQ(std::u16string(ip.data()), u"10.0.0.7");
  // The recount found one pad, so index 1 is now out of range.
  EXPECT_EQ(VTDeviceGetComPort(1), -4);
}

TEST_F(vtpadlib_device, texts_never_exceed_sixteen_units) {
  // Both texts are 15 characters, so with the terminator they fill the 16 units exactly.
  configure(R"({"pads":[{"serial":"123456789012345","firmware":"ABCDEFGHIJKLMNO"}]})");
  ASSERT_EQ(VTDeviceGetCount(), 1);
  std::array<char16_t, 20> serial;
  serial.fill(u'#');
  int32_t type = 0;
  ASSERT_EQ(VTDeviceGetInfo(serial.data(), &type, 0), 0);
  EXPECT_EQ(std::u16string(serial.data()), u"123456789012345");
  // The buffer was filled with '#'. Units from 16 on keep it, so nothing is written past 16 units.
  EXPECT_TRUE(std::all_of(serial.begin() + 16, serial.end(), [](char16_t c) { return c == u'#'; }));
  std::array<char16_t, 20> firmware;
  firmware.fill(u'#');
  ASSERT_EQ(VTDeviceGetVersion(firmware.data(), 0), 0);
  EXPECT_EQ(std::u16string(firmware.data()), u"ABCDEFGHIJKLMNO");
  EXPECT_TRUE(std::all_of(firmware.begin() + 16, firmware.end(), [](char16_t c) { return c == u'#'; }));

  // A serial that would not fit is refused when the configuration is read.
  EXPECT_EQ(vtpadsim_configure_json(R"({"pads":[{"serial":"1234567890123456"}]})"), -3);
}

TEST_F(vtpadlib_device, queries_check_pointers_and_indices) {
  std::array<char16_t, 32> text{};
  int32_t type = 0;
  EXPECT_EQ(VTDeviceGetInfo(nullptr, &type, 0), -2);
  EXPECT_EQ(VTDeviceGetInfo(text.data(), nullptr, 0), -2);
  EXPECT_EQ(VTDeviceGetVersion(nullptr, 0), -2);
  EXPECT_EQ(VTDeviceGetIPAddress(nullptr, 0), -2);
  // -1 and 1000 are out of range. So is 1, since the default configuration counts only one pad.
  for (int32_t index : {-1, 1, 1000}) {
    EXPECT_EQ(VTDeviceGetInfo(text.data(), &type, index), -4);
    EXPECT_EQ(VTDeviceGetCapabilities(index), -4);
    EXPECT_EQ(VTDeviceOpen(index, 0), -4);
  }
}

TEST_F(vtpadlib_device, a_second_close_fails) {
  open_pad();
  EXPECT_EQ(VTDeviceOpen(0, 0), 0) << "opening the open pad again keeps it open";
  EXPECT_EQ(VTDeviceClose(0), 0);
  EXPECT_EQ(VTDeviceClose(0), -5);
  EXPECT_EQ(VTDeviceClose(0), -5);
  EXPECT_EQ(VTDisplayGetWidth(), -5);
}

TEST_F(vtpadlib_device, only_one_pad_is_open_at_a_time) {
  configure(test_config("mixed_ports.json"));
  ASSERT_EQ(VTDeviceGetCount(), 5);
  ASSERT_EQ(VTDeviceOpen(1, 0), 0);
  // Opening a second pad gives -6 while another is open. Closing an index that is not open gives
  // -5 and leaves pad 1 open.
  EXPECT_EQ(VTDeviceOpen(0, 0), -6);
  EXPECT_EQ(VTDeviceClose(0), -5) << "closing a pad that is not open";
  EXPECT_EQ(VTDeviceClose(1), 0);
  EXPECT_EQ(VTDeviceOpen(0, 0), 0);
}

TEST_F(vtpadlib_device, disconnected_pad_answers_and_leaves_the_next_count) {
  configure(test_config("mixed_ports.json"));
  ASSERT_EQ(VTDeviceGetCount(), 5);
  ASSERT_EQ(VTDeviceOpen(2, 0), 0);
  ASSERT_EQ(vtpadsim_disconnect(2), 0);
  // After the unplug, the open pad answers -7 rather than -5: it still counts as open until it is
  // closed.
  EXPECT_EQ(VTDisplayGetWidth(), -7);
  EXPECT_EQ(VTDeviceGetCapabilities(2), -7);
  EXPECT_EQ(VTDeviceClose(2), 0) << "the first close releases the unplugged pad";
  EXPECT_EQ(VTDeviceClose(2), -5);
  // The unplugged pad drops out of the next count, 5 down to 4.
  EXPECT_EQ(VTDeviceGetCount(), 4);
}

// One pad group: the file that configures it and the answers expected from its single pad. Type,
// capabilities and port are read before opening; width, height and sample rate mode after.
struct group_case {
  const char* file;
  int32_t type;
  int32_t width;
  int32_t height;
  int32_t sample_rate_mode;
  int32_t capabilities;
  int32_t com_port;
};

class vtpadlib_pad_groups : public pad_test, public ::testing::WithParamInterface<group_case> {};

TEST_P(vtpadlib_pad_groups, report_their_configured_properties) {
  const group_case& c = GetParam();
  configure(test_config(c.file));
  ASSERT_EQ(VTDeviceGetCount(), 1);
  std::array<char16_t, 16> serial{};
  int32_t type = 0;
  ASSERT_EQ(VTDeviceGetInfo(serial.data(), &type, 0), 0);
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(VTDeviceGetCapabilities(0), c.capabilities);
  EXPECT_EQ(VTDeviceGetComPort(0), c.com_port);
  // Opened with 1 as the second argument, unlike the 0 used elsewhere. The display and sensor
  // answers below need an open pad.
  ASSERT_EQ(VTDeviceOpen(0, 1), 0);
  EXPECT_EQ(VTDisplayGetWidth(), c.width);
  EXPECT_EQ(VTDisplayGetHeight(), c.height);
  EXPECT_EQ(VTSensorGetSampleRateMode(), c.sample_rate_mode);
  EXPECT_GT(VTDisplayGetResolution(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(all, vtpadlib_pad_groups,
                         ::testing::Values(group_case{"group_a.json", 1, 320, 160, 1, 64, 0},
                                           group_case{"group_b.json", 11, 640, 480, 1, 64, 0},
                                           group_case{"group_c.json", 16, 800, 480, 1, 0, 3},
                                           group_case{"group_d.json", 23, 1280, 800, 2, 64, 0},
                                           group_case{"group_e.json", 31, 768, 1366, 3, 64, 0}),
                         [](const ::testing::TestParamInfo<group_case>& info) {
                           // Test names allow only letters, digits and underscores, so
                           // "group_a.json" is cut to its first 7 characters, "group_a".
                           return std::string(info.param.file).substr(0, 7);
                         });

}  // namespace
