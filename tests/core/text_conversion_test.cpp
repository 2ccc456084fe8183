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

// Boost's converter with the same policy is the reference: random bytes, most of them
// ASCII as in real messages, must give the same texts both ways.
TEST(CoreTextConversion, Utf8AgreesWithBoostOnRandomInput) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 64), kind(0, 3);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (int i = length(random); i > 0; --i)
      bytes.push_back(static_cast<char>(kind(random) == 0 ? byte(random) : byte(random) % 0x80));
    const tstring text = utilities::from_utf8(bytes);
    ASSERT_EQ(text, utf_to_utf<wchar_t>(bytes, skip)) << round;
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
