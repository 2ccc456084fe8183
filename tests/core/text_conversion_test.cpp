#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <boost/locale/encoding_utf.hpp>
#include <boost/property_tree/exceptions.hpp>

#include "protocol/tree_text.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/utf.hpp"

namespace {

using boost::locale::conv::skip;
using boost::locale::conv::utf_to_utf;

TEST(CoreTextConversion, Utf8CasesBothWays) {
  struct utf8_case {
    std::string bytes;
    tstring text;
  };
  const utf8_case cases[] = {
      {"", L""},
      {"plain ASCII {\"k\": 1}", L"plain ASCII {\"k\": 1}"},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x96\x8A", L"\u00e4\u20ac\U0001F58A"},  // two, three and four bytes
      {"a\xFF" "b", L"ab"},                                                  // no UTF-8 at all
      {"a\x80" "b", L"ab"},                                                  // a lone continuation byte
      {"a\xC0\xAF" "b", L"ab"},                                              // overlong form of '/'
      {"a\xED\xA0\x80" "b", L"ab"},                                          // an encoded surrogate
      {"ab\xE2\x82", L"ab"},                                                 // cut off at the end
      {"a\xE2\x82" "bc", L"abc"},                                            // cut off before text
      {"{\"k\":\"\xF0\x9F\"}", L"{\"k\":\"\"}"},                              // cut off before a quote
  };
  for (const auto& c : cases) EXPECT_EQ(utilities::from_utf8(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(utilities::to_utf8(L"\u00e4\u20ac\U0001F58A x"), "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x96\x8A x");
  // Units that are no Unicode scalar value are dropped, as the reader drops bad bytes.
  EXPECT_EQ(utilities::to_utf8(tstring(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0x110000) + L"c"), "abc");
}

// A unit that is no text is dropped alone: the units around it keep their characters.
TEST(CoreTextConversion, Utf16DropsOnlyTheUnitsThatAreNoText) {
  constexpr char16_t high = 0xD800, low = 0xDC00;
  const struct {
    std::u16string units;
    tstring text;
  } cases[] = {
      {u"", L""},
      {u"\u00e4\u20ac\U0001F58A", L"\u00e4\u20ac\U0001F58A"},  // one unit and a pair
      {{u'x', high, u'y', u';', u'z'}, L"xy;z"},                      // a high surrogate before text
      {{u'x', low, u'y'}, L"xy"},                                     // a low surrogate alone
      {{u'x', high}, L"x"},                                           // cut off at the end
      {{high, high, low}, L"\U00010000"},                            // the second one has its pair
      {{u'x', high, high, u'y'}, L"xy"},
  };
  for (const auto& c : cases) EXPECT_EQ(utilities::from_utf16(c.units), c.text) << c.units.size();
}

// A text kept in UTF-8 reaches the driver as the UTF-16 that the wide text would have given,
// whatever it holds; the units' storage serves again.
TEST(CoreTextConversion, Utf16ThroughUtf8IsTheUtf16OfTheWideText) {
  const tstring texts[] = {L"", L"Terms and conditions", L"\u00e4\u20ac\U0001F58A x",
                           tstring(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0xDC00) + wchar_t(0x110000) + L"c",
                           tstring(5000, L'\u00e4')};
  std::u16string units;
  for (const tstring& text : texts) {
    utilities::assign_utf16(units, utilities::to_utf8(text));
    EXPECT_EQ(units, utilities::to_utf16(text)) << text.size();
  }
  // What is no UTF-8 is dropped, as the reader drops it.
  utilities::assign_utf16(units, "a\xFF" "b\xE2\x82");
  EXPECT_EQ(units, u"ab");
}

// Random texts of characters and of bytes that are no text, most of them ASCII as in real
// messages: exactly the characters come through. A bad piece is always followed by a character
// or the end, so two bad pieces never make a good one between them. Boost's converter, which
// drops bad bytes the same way when it writes, is the reference for the way back.
TEST(CoreTextConversion, Utf8KeepsEveryCharacterAroundBytesThatAreNoText) {
  const std::string bad_pieces[] = {"\x80", "\xBF\xBF", "\xC0\xAF", "\xC3", "\xE2\x82", "\xF0\x9F\x96",
                                    "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xF8\x88\x80\x80\x80"};
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(0, 32), kind(0, 7), ascii(0, 0x7F), bad(0, std::size(bad_pieces) - 1);
  std::uniform_int_distribution<uint32_t> code(0x80, 0x10FFFF);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    tstring expected;
    for (int i = length(random); i > 0; --i) {
      const int k = kind(random);
      if (k == 0 && i > 1) bytes += bad_pieces[bad(random)];  // a character follows
      uint32_t c = k == 1 ? code(random) : static_cast<uint32_t>(ascii(random));
      if (c >= 0xD800 && c <= 0xDFFF) c = 0x20AC;
      bytes += utf_to_utf<char>(std::u32string(1, static_cast<char32_t>(c)));
      expected += static_cast<wchar_t>(c);
    }
    const tstring text = utilities::from_utf8(bytes);
    ASSERT_EQ(text, expected) << round;
    ASSERT_EQ(utilities::to_utf8(text), utf_to_utf<char>(text, skip)) << round;
  }
}

TEST(CoreTextConversion, IntegersReadAsStdToWstringWritesThem) {
  EXPECT_EQ(utilities::to_tstring(0), L"0");
  EXPECT_EQ(utilities::to_tstring(-25), std::to_wstring(-25));
  EXPECT_EQ(utilities::to_tstring(std::numeric_limits<int32_t>::min()), std::to_wstring(std::numeric_limits<int32_t>::min()));
  EXPECT_EQ(utilities::to_tstring(std::numeric_limits<int64_t>::min()), std::to_wstring(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(utilities::to_tstring(std::numeric_limits<uint64_t>::max()), std::to_wstring(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ(utilities::to_tstring(uint8_t{200}), L"200");
}

TEST(CoreTextConversion, PutTextAddsInOrderAndReplacesLikePut) {
  tptree ours, boosts;
  for (tptree* tree : {&ours, &boosts}) tree->put(L"first", L"1");
  utilities::put_text(ours, L"second", L"2");
  boosts.put(L"second", L"2");
  utilities::put_text(ours, L"first", L"one");
  boosts.put(L"first", L"one");
  EXPECT_EQ(ours, boosts);
  EXPECT_EQ(ours.front().first, L"first");
  EXPECT_EQ(utilities::text_at(ours, L"first"), L"one");
}

TEST(CoreTextConversion, TextAtFailsAsGetDoesForAMissingChild) {
  const tptree tree;
  std::string ours, boosts;
  try {
    utilities::text_at(tree, L"TOKEN_CMD");
  } catch (const boost::property_tree::ptree_bad_path& e) {
    ours = e.what();
  }
  try {
    tree.get<tstring>(L"TOKEN_CMD");
  } catch (const boost::property_tree::ptree_bad_path& e) {
    boosts = e.what();
  }
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours, boosts);
}

}  // namespace
