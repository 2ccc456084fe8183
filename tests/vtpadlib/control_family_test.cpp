// Error texts with their two-call protocol, the application name, the call log and forced
// results.
#include <algorithm>

#include "pad_fixture.h"

namespace {

using vtpadlib_control = pad_test;

TEST_F(vtpadlib_control, error_string_size_first_then_text) {
  int32_t size = 0;
  ASSERT_EQ(VTControlGetErrorString(nullptr, &size, -5), 0);
  ASSERT_GE(size, 4);
  ASSERT_EQ(size % 2, 0);
  // Filled with 'x' beforehand, so a text left without its terminator would fail the check on
  // back().
  std::vector<char16_t> buffer(static_cast<std::size_t>(size) / 2, u'x');
  // Sizes are in bytes and count the terminator. "No pad is open." is 15 units plus one, so 16
  // units or 32 bytes. That is why the size is even and the buffer holds size / 2 units.
  ASSERT_EQ(VTControlGetErrorString(buffer.data(), &size, -5), 0);
  EXPECT_EQ(buffer.back(), u'\0');
  EXPECT_EQ(std::u16string(buffer.data()), u"No pad is open.");
}

TEST_F(vtpadlib_control, error_string_refuses_what_it_cannot_serve) {
  int32_t size = 0;
  // A code with no text is refused, and so is a missing size pointer, even when the code has a
  // text.
  EXPECT_LT(VTControlGetErrorString(nullptr, &size, -12345), 0) << "a code without text";
  EXPECT_LT(VTControlGetErrorString(nullptr, nullptr, -5), 0);

  // A buffer smaller than the text is left untouched.
  ASSERT_EQ(VTControlGetErrorString(nullptr, &size, -25), 0);
  std::vector<char16_t> buffer(static_cast<std::size_t>(size) / 2 + 4, u'x');
  // One unit short of the size asked for leaves no room for the terminator. The call must then
  // refuse without writing a single unit.
  int32_t too_small = size - 2;
  EXPECT_LT(VTControlGetErrorString(buffer.data(), &too_small, -25), 0);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char16_t c) { return c == u'x'; }));
}

TEST_F(vtpadlib_control, every_code_the_library_answers_has_a_text) {
  for (int32_t code : {-1, -2, -3, -4, -5, -6, -7, -8, -9, -11, -12, -19, -21, -25, -85}) {
    EXPECT_FALSE(error_text(code).empty()) << code;
  }
}

TEST_F(vtpadlib_control, call_log_records_arguments_and_results) {
  vtpadsim_clear_call_log();
  VTControlSetAppName(u"VTPadServer");
  VTDeviceSetComPort(u"HID;COM3");
  VTDeviceClose(0);
  // Each entry is the name, the arguments with texts in quotes, then " = " and the result. Closing
  // with no pad open answers -5.
  const auto log = vtpadsim::call_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "VTControlSetAppName(\"VTPadServer\") = 0");
  EXPECT_EQ(log[1], "VTDeviceSetComPort(\"HID;COM3\") = 0");
  EXPECT_EQ(log[2], "VTDeviceClose(0) = -5");
}

// Every text a page draws is logged, so long texts must not let the log outgrow its bytes: 10,000
// names of 4,000 letters are 40 MB of entries.
TEST_F(vtpadlib_control, call_log_keeps_its_newest_entries_within_its_bytes) {
  vtpadsim_clear_call_log();
  constexpr int calls = 10000;
  for (int i = 0; i < calls; ++i) {
    // Each name is 4,000 'a's and one letter that cycles through A to Z, so the last entry can be
    // matched to the last call.
    const std::u16string name = std::u16string(4000, u'a') + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    VTControlSetAppName(name.c_str());
  }
  const auto log = vtpadsim::call_log();
  std::size_t bytes = 0;
  for (const std::string& entry : log) bytes += entry.size();
  // 16 << 20 is 16 MiB. At about 4,030 bytes an entry that holds some 4,100 entries, so the oldest
  // must be dropped and more than 1,000 still fit.
  EXPECT_LE(bytes, std::size_t{16} << 20);
  ASSERT_FALSE(log.empty());
  EXPECT_GT(log.size(), 1000u) << "the newest entries are kept";
  // The last call has i = 9,999, and 9,999 % 26 = 15, so its letter is 'P'.
  const char newest = static_cast<char>('A' + (calls - 1) % 26);
  EXPECT_EQ(log.back(), "VTControlSetAppName(\"" + std::string(4000, 'a') + newest + "\") = 0");
  // Cleared again so these large entries are not left behind for the tests that follow.
  vtpadsim_clear_call_log();
}

TEST_F(vtpadlib_control, forced_results_replace_the_behaviour_for_the_given_number_of_calls) {
  // The last argument counts calls. With 2, the third call gets the simulated answer of one pad
  // again. With -1 below, the forced value holds until cleared.
  ASSERT_EQ(vtpadsim_force_result("VTDeviceGetCount", -19, 2), 0);
  EXPECT_EQ(VTDeviceGetCount(), -19);
  EXPECT_EQ(VTDeviceGetCount(), -19);
  EXPECT_EQ(VTDeviceGetCount(), 1);

  open_pad();
  ASSERT_EQ(vtpadsim_force_result("VTDisplayGetResolution", -7, -1), 0);
  // The forced code comes back as a double, the type this call answers with.
  EXPECT_EQ(VTDisplayGetResolution(), -7.0);
  EXPECT_EQ(VTDisplayGetResolution(), -7.0);
  vtpadsim_clear_forced_results();
  EXPECT_GT(VTDisplayGetResolution(), 0.0);

  // A forced open changes nothing: the pad stays closed.
  ASSERT_EQ(VTDeviceClose(0), 0);
  ASSERT_EQ(vtpadsim_force_result("VTDeviceOpen", 0, 1), 0);
  EXPECT_EQ(VTDeviceOpen(0, 0), 0);
  EXPECT_EQ(VTDisplayGetWidth(), -5);
}

TEST_F(vtpadlib_control, app_name_needs_a_text) {
  EXPECT_EQ(VTControlSetAppName(u"VTPadServer"), 0);
  EXPECT_LT(VTControlSetAppName(nullptr), 0);
}

}  // namespace
