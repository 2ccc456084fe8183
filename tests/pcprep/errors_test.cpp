/*
 * Checks that vn::format_message puts an optional prefix before the system text of a code, or
 * before a hex fallback for codes without one. It also checks that vn::win_error keeps that text
 * and its code through a copy, and that vn::type_error is caught as a std::runtime_error with its
 * message unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "pcprep/format_message.hpp"
#include "pcprep/type_error.hpp"
#include "pcprep/win_error.hpp"

namespace {

// A known code gives "(0xN) text\r\n", after "prefix: " when a prefix is given. An unknown code
// gives the lowercase hex fallback with no line end. A negative code is shown as its unsigned
// 32-bit value: -2147024891 becomes 0x80070005.
TEST(PcPrepErrors, FormatMessageShapes) {
  struct {
    int32_t code;
    const char* text;
    std::string expected;
  } cases[] = {
      {2, "unable to load registry value",
       "unable to load registry value: (0x2) The system cannot find the file specified.\r\n"},
      {5, nullptr, "(0x5) Access is denied.\r\n"},
      {1018, "unable to open registry key", "unable to open registry key: can't format message, raw code is 0x3fa"},
      {-2147024891, nullptr, "can't format message, raw code is 0x80070005"},
      {0x7FFFFFFF, "x", "x: can't format message, raw code is 0x7fffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(vn::format_message(c.code, c.text), c.expected) << c.code;
}

TEST(PcPrepErrors, WinErrorCarriesFormattedTextAndCodeThroughCopies) {
  const vn::win_error original("unable to open registry key", 2);
  // The copy must keep the code and give the same formatted text as the original.
  const vn::win_error copy = original;
  EXPECT_EQ(copy.code(), 2);
  EXPECT_STREQ(copy.what(), "unable to open registry key: (0x2) The system cannot find the file specified.\r\n");
  EXPECT_STREQ(copy.what(), original.what());

  try {
    // The throw is caught as std::runtime_error, so type_error must derive from it.
    throw vn::type_error("registry have another value type");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "registry have another value type");
  }
}

}  // namespace
