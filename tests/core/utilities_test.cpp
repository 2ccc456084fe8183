/*
 * Checks the core utilities against what the platform itself reports or what a direct computation
 * gives: the program's path, text replacement, narrow and wide conversion, base64, environment
 * variables and the host and user names. Two base64 tests run their work in a death-test child
 * whose address space may grow only by a set budget, so an extra copy of the data fails the
 * allocation and the child exits non-zero. Name overrides set through vtpad_system_control are
 * reset to nullopt at the end so later tests see the real names.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "address_space_budget.hpp"
#include "system_control.h"
#include "utilities/ansi.hpp"
#include "utilities/base64.hpp"
#include "utilities/environment.hpp"
#include "utilities/machine_names.hpp"
#include "utilities/module_file.hpp"
#include "utilities/replace_all.hpp"
#include "utilities/utf.hpp"

namespace {

TEST(CoreUtilities, ModuleDirectoryIsTheProgramsFolder) {
  char path[4096] = {};
  // readlink does not terminate the string, so one byte is kept back and the array starts zeroed.
  ASSERT_GT(readlink("/proc/self/exe", path, sizeof(path) - 1), 0);
  const std::string exe = path;
  EXPECT_EQ(utilities::get_module_file_name(nullptr), utilities::from_utf8(exe));
  // The directory is everything before the last slash, e.g. /opt/app/prog gives /opt/app.
  EXPECT_EQ(utilities::get_module_directory(), utilities::from_utf8(exe.substr(0, exe.rfind('/'))));
}

TEST(CoreUtilities, ReplaceAll) {
  tstring path = L"a/b//c/";
  utilities::replace_all(path, L"/", L"\\");
  EXPECT_EQ(path, L"a\\b\\\\c\\");
  tstring doubled = L"banana";
  // Inserted text is not searched again: each of the three a's becomes aa once, giving nine
  // letters rather than an endless loop.
  utilities::replace_all(doubled, L"a", L"aa");
  EXPECT_EQ(doubled, L"baanaanaa");
  tstring shrink = L"xxxx";
  // Matches do not overlap and the result is not rescanned: xxxx holds two xx, each becomes x,
  // leaving xx.
  utilities::replace_all(shrink, L"xx", L"x");
  EXPECT_EQ(shrink, L"xx");
  tstring none = L"abc";
  utilities::replace_all(none, L"z", L"y");
  EXPECT_EQ(none, L"abc");
}

TEST(CoreUtilities, AnsiConversionGrowsItsBufferAndKeepsIt) {
  const tstring long_text(1000, L'\u00e4');
  const std::string narrow = utilities::wide_to_ansi(long_text);
  // Each ä must come out as two narrow bytes, so 1000 characters give 2000 bytes.
  EXPECT_EQ(narrow.size(), 2000u);
  EXPECT_EQ(utilities::ansi_to_wide(narrow), long_text);
  EXPECT_EQ(utilities::wide_to_ansi(L"short"), "short");
  EXPECT_EQ(utilities::ansi_to_wide("short"), L"short");
  tstring assigned = L"old";
  utilities::ansi_to_wide("new", assigned);
  EXPECT_EQ(assigned, L"new");
  EXPECT_EQ(utilities::wide_to_ansi(L""), "");
  EXPECT_EQ(utilities::ansi_to_wide(""), L"");
}

TEST(CoreUtilities, AnsiConversionUsesTheDefaultCharacterForWhatHasNoForm) {
  const tstring unpaired = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  // An unpaired surrogate has no narrow form and becomes '?', while a narrow byte that is no text
  // reads back as U+FFFD.
  EXPECT_EQ(utilities::wide_to_ansi(unpaired), "a?b");
  EXPECT_EQ(utilities::ansi_to_wide("a\xFF" "b"), L"a\uFFFDb");
}

TEST(CoreUtilities, AnsiConversionOnSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &good] {
      const tstring text(static_cast<std::size_t>(50 + 40 * t), static_cast<wchar_t>(L'a' + t));
      // Adds one per round trip that returns the text unchanged; each thread writes only its own
      // slot, so the vector needs no lock.
      for (int i = 0; i < 200; ++i) good[t] += utilities::ansi_to_wide(utilities::wide_to_ansi(text)) == text;
    });
  for (auto& th : threads) th.join();
  for (int g : good) EXPECT_EQ(g, 200);
}

TEST(CoreUtilities, Base64RoundTrip) {
  const std::vector<std::vector<uint8_t>> samples = {{0}, {0xFF, 0xFE}, {1, 2, 3}, std::vector<uint8_t>(100, 0xA5)};
  for (const auto& bytes : samples) {
    const tstring text = utilities::encode_base64(bytes);
    // The encoded text must be one unbroken line.
    EXPECT_EQ(text.find_first_of(L"\r\n"), tstring::npos);
    EXPECT_EQ(utilities::decode_base64(text), bytes);
  }
  // Four bytes leave one byte over after a group of three, so two padding characters follow.
  EXPECT_EQ(utilities::encode_base64({'f', 'o', 'o', 'b'}), L"Zm9vYg==");
  EXPECT_EQ(utilities::encode_base64({}), L"");
}

TEST(CoreUtilities, Base64RejectsWhatIsNotBase64) {
  // A bad character, a length that is no multiple of four, padding in the middle, a non-ASCII
  // character and padding alone each decode to nothing.
  for (const wchar_t* bad : {L"Zm9v!", L"Z", L"Zm9=v", L"Zm\u00e49v", L"===="})
    EXPECT_TRUE(utilities::decode_base64(bad).empty()) << bad;
  EXPECT_TRUE(utilities::decode_base64(L"").empty());
}

// A display image arrives as tens of MiB of base64: its bytes are decoded into the result and
// nowhere else first.
TEST(CoreUtilities, Base64DecodingCostsItsBytesOnly) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  // The threadsafe style runs the child by re-executing the test binary instead of forking the
  // running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 6 MiB of bytes; the child may grow by that plus 1 MiB, so holding the decoded bytes a second
  // time would fail.
  constexpr std::size_t size = 6u << 20;
  const tstring text = utilities::encode_base64(std::vector<uint8_t>(size, 0x5A));
  const auto decode_within_budget = [&text] {
    vtpad_test::limit_address_space_growth(size + (1u << 20));
    const std::vector<uint8_t> bytes = utilities::decode_base64(text);
    // _Exit skips destructors and exit handlers, so only the exit code reports the outcome to
    // EXPECT_EXIT.
    std::_Exit(bytes.size() == size && bytes.back() == 0x5A ? 0 : 1);
  };
  EXPECT_EXIT(decode_within_budget(), ::testing::ExitedWithCode(0), "");
}

// An image in a reply becomes hundreds of MiB of base64: the text is made once, where it is kept.
TEST(CoreUtilities, Base64EncodingCostsItsTextOnly) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr std::size_t size = 6u << 20;
  const std::vector<uint8_t> bytes(size, 0x5A);
  const auto encode_within_budget = [&bytes] {
    // Base64 makes four characters of each three bytes; 6 MiB divides by three, so the text is 8
    // Mi characters, each sizeof(wchar_t) bytes.
    const std::size_t text_bytes = size / 3 * 4 * sizeof(wchar_t);
    vtpad_test::limit_address_space_growth(text_bytes + (1u << 20));
    const tstring text = utilities::encode_base64(bytes);
    // Every three bytes of 0x5A encode as Wlpa.
    std::_Exit(text.size() == size / 3 * 4 && text.substr(0, 4) == L"Wlpa" ? 0 : 1);
  };
  EXPECT_EXIT(encode_within_budget(), ::testing::ExitedWithCode(0), "");
}

TEST(CoreUtilities, EnvironmentVariables) {
  ::unsetenv("VTPAD_CORE_TEST_UNSET");
  EXPECT_EQ(utilities::get_environment_variable(L"VTPAD_CORE_TEST_UNSET"), L"");
  const std::string value(300, 'v');
  ::setenv("VTPAD_CORE_TEST_SET", (value + "\xC3\xA4").c_str(), 1);
  EXPECT_EQ(utilities::get_environment_variable(L"VTPAD_CORE_TEST_SET"), tstring(300, L'v') + L"\u00e4");
  ::unsetenv("VTPAD_CORE_TEST_SET");
}

TEST(CoreUtilities, ComputerAndUserNames) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  EXPECT_EQ(utilities::get_computer_name(), utilities::from_utf8(host));
  EXPECT_FALSE(utilities::get_user_name().empty());
  // Overrides take the place of what the system reports, and an empty user name is kept as given.
  vtpad_system_control::set_computer_name(L"PC-\u00c4");
  vtpad_system_control::set_user_name(L"");
  EXPECT_EQ(utilities::get_computer_name(), L"PC-\u00c4");
  EXPECT_EQ(utilities::get_user_name(), L"");
  vtpad_system_control::set_computer_name(std::nullopt);
  vtpad_system_control::set_user_name(std::nullopt);
}

}  // namespace
