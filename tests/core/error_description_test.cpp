/*
 * Checks utilities::get_error_description against the driver's own texts and the program's table.
 * describe starts its output as "unchanged", so a code without text shows as that word. TearDown
 * clears the language and the Wacom flag, so no test passes them on to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "VTPadLib.h"
#include "system_control.h"
#include "utilities/error_description.hpp"
#include "utilities/utf.hpp"

namespace {

// The driver's own text for a code, read without the code under test.
tstring driver_text(int32_t code) {
  int32_t size = 0;
  // A size under 2 bytes cannot hold even the terminating zero, so the code counts as having no
  // text.
  if (VTControlGetErrorString(nullptr, &size, code) < 0 || size < 2) return {};
  std::u16string buffer(static_cast<std::size_t>(size) / 2, u'\0');
  if (VTControlGetErrorString(buffer.data(), &size, code) < 0) return {};
  // The size counts the terminating zero, so the last UTF-16 unit is dropped.
  buffer.resize(buffer.size() - 1);
  return utilities::from_utf16(buffer);
}

struct CoreErrorDescription : ::testing::Test {
  void TearDown() override {
    vtpad_system_control::set_ui_language(std::nullopt);
    utilities::set_wacom_support_exists(false);
  }
  static tstring describe(int32_t code) {
    tstring text = L"unchanged";
    utilities::get_error_description(code, text);
    return text;
  }
};

TEST_F(CoreErrorDescription, OwnTextFollowsTheUserInterfaceLanguage) {
  vtpad_system_control::set_ui_language(0x0407);
  EXPECT_EQ(describe(-400), L"Es wurden nicht alle Pflichtfelder ausgew\u00e4hlt.");
  vtpad_system_control::set_ui_language(0x0409);
  EXPECT_EQ(describe(-400), L"Not all mandatory fields were selected.");
  vtpad_system_control::set_ui_language(0x040C);
  // 0x040C gives the same text as 0x0409.
  EXPECT_EQ(describe(-400), L"Not all mandatory fields were selected.");
}

// Neither the Wacom flag nor INT32_MIN gives -401 or lower a text, so the output stays untouched.
TEST_F(CoreErrorDescription, CodesBelowTheTableHaveNoText) {
  EXPECT_EQ(describe(-401), L"unchanged");
  utilities::set_wacom_support_exists(true);
  EXPECT_EQ(describe(-401), L"unchanged");
  EXPECT_EQ(describe(INT32_MIN), L"unchanged");
}

TEST_F(CoreErrorDescription, DriverTextsPassThrough) {
  bool some_text = false;
  for (int32_t code = -1; code >= -30; --code) {
    const tstring expected = driver_text(code);
    EXPECT_EQ(describe(code), expected.empty() ? L"unchanged" : expected) << code;
    some_text = some_text || !expected.empty();
  }
  // Without this, a driver with no texts at all would pass the loop by comparing only empty
  // strings.
  EXPECT_TRUE(some_text);
}

TEST_F(CoreErrorDescription, WacomModeHasOneTextAboveTheOwnCodes) {
  utilities::set_wacom_support_exists(true);
  EXPECT_EQ(describe(-5), L"An wacom error occured.");
  EXPECT_EQ(describe(-399), L"An wacom error occured.");
  vtpad_system_control::set_ui_language(0x0409);
  EXPECT_EQ(describe(-400), L"Not all mandatory fields were selected.");
}

}  // namespace
