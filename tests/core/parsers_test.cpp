/*
 * Pins down the helpers that read request parameters: the signed, unsigned and floating-point
 * parsers, integer formatting, ASCII case folding, and get_t, which reads a property tree node
 * with a default. Each table row pairs a text with the value the parser must give. A change to
 * rejection, wrap-around or default handling therefore fails here, with the offending text in the
 * message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "thrown_exceptions.hpp"
#include "utilities/get_t.hpp"
#include "utilities/iequals.hpp"
#include "utilities/number_parsers.hpp"

namespace {

TEST(CoreParsers, ParseLong) {
  // Hex needs a lowercase 0x and stops at the first non-hex digit, so "0x1G" is 1. Decimal text
  // must be whole, with no blanks or fraction. Values beyond 32 bits give 0, but hex up to
  // 0xFFFFFFFF is allowed and reads back as its signed value, -1.
  const struct {
    const wchar_t* text;
    LONG expected;
  } cases[] = {
      {L"0x1F", 31},      {L"0x1f", 31},       {L"0x1G", 1},       {L"0X1F", 0},
      {L"0x", 0},         {L"0xFFFFFFFF", -1}, {L"0x100000000", 0}, {L"0x7fffffff", 2147483647},
      {L"+12", 12},       {L"-12", -12},       {L" 12", 0},         {L"12 ", 0},
      {L"2147483647", 2147483647}, {L"2147483648", 0}, {L"-2147483648", -2147483647 - 1},
      {L"-2147483649", 0}, {L"", 0},           {L"+", 0},           {L"-", 0},
      {L"1.5", 0},        {L"abc", 0},         {L"0x\u00ff", 0},    {L"00012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(utilities::parse_long(c.text), c.expected) << c.text;
}

TEST(CoreParsers, ParseDwordAndUnsignedInt) {
  // Both parsers must agree. Neither takes hex, and each allows an optional sign. A minus wraps
  // modulo 2^32, so "-1" is 4294967295 and "-4294967295" is 1. Text beyond 32 bits gives 0.
  const struct {
    const wchar_t* text;
    DWORD expected;
  } cases[] = {
      {L"0", 0},          {L"-1", 4294967295u}, {L"4294967295", 4294967295u}, {L"4294967296", 0},
      {L"", 0},           {L"+7", 7},           {L"0x10", 0},                 {L"1 ", 0},
      {L"-4294967295", 1}, {L"99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utilities::parse_dword(c.text), c.expected) << c.text;
    EXPECT_EQ(utilities::parse_unsigned_int(c.text), c.expected) << c.text;
  }
}

TEST(CoreParsers, ParseDouble) {
  EXPECT_EQ(utilities::parse_double(L"1.5", 0), 1.5);
  EXPECT_EQ(utilities::parse_double(L"1e3", 0), 1000.0);
  EXPECT_EQ(utilities::parse_double(L"-2.25", 0), -2.25);
  // Text that is not a whole number, such as a dangling exponent or sign, returns the caller's
  // default, here 7.0.
  for (const wchar_t* bad : {L"1e", L"1E", L"1+", L"1-", L"", L"x", L"1,5", L" 1"})
    EXPECT_EQ(utilities::parse_double(bad, 7.0), 7.0) << bad;
  // inf and nan are read as numbers, not rejected in favour of the default.
  EXPECT_TRUE(std::isinf(utilities::parse_double(L"inf", 0)));
  EXPECT_TRUE(std::isnan(utilities::parse_double(L"nan", 0)));
}

TEST(CoreParsers, ParseNumber) {
  EXPECT_EQ(utilities::parse_number(-5, L"d"), L"-5");
  // The most negative int64 has no positive counterpart, yet it must still print with every digit.
  EXPECT_EQ(utilities::parse_number(std::numeric_limits<int64_t>::min(), L"d"), L"-9223372036854775808");
  EXPECT_EQ(utilities::parse_number(1234567, L"d"), L"1234567");
}

TEST(CoreParsers, IequalsFoldsAsciiOnly) {
  EXPECT_TRUE(utilities::iequals(L"NULL", L"null"));
  EXPECT_TRUE(utilities::iequals(L"", L""));
  // Only ASCII letters fold, so Ä and ä differ; a prefix is not a match either.
  EXPECT_FALSE(utilities::iequals(L"\u00c4", L"\u00e4"));
  EXPECT_FALSE(utilities::iequals(L"nul", L"null"));
}

TEST(CoreParsers, GetTextParameterWithDefault) {
  tptree tree;
  tree.put(L"json_null", L"null");
  tree.put(L"text_null", L"NuLl");
  tree.put(L"empty", L"");
  tree.put(L"number", L"3");
  tree.put(L"object.inner", L"x");
  // A value spelled null in any letter case counts as missing and yields the default, while an
  // empty value is returned as it is.
  EXPECT_EQ(utilities::get_t(tree, L"json_null", L"d"), L"d");
  EXPECT_EQ(utilities::get_t(tree, L"text_null", L"d"), L"d");
  EXPECT_EQ(utilities::get_t(tree, L"missing", L"d"), L"d");
  EXPECT_EQ(utilities::get_t(tree, L"empty", L"d"), L"");
  EXPECT_EQ(utilities::get_t(tree, L"number", L"d"), L"3");
  // A node with children but no value of its own yields its empty value, not the default.
  EXPECT_EQ(utilities::get_t(tree, L"object", L"d"), L"");
}

// A page leaves most optional parameters out; reading one that is missing is the ordinary case
// and costs no exception.
TEST(CoreParsers, MissingTextParameterThrowsNothing) {
  if (!thrown_exceptions::counted()) GTEST_SKIP() << "throws are not counted under the sanitizers";
  tptree tree;
  tree.put(L"object.inner", L"x");
  // Only the difference in the count is checked, so throws earlier in the process do not affect
  // the result.
  const uint64_t before = thrown_exceptions::count();
  EXPECT_EQ(utilities::get_t(tree, L"missing", L"d"), L"d");
  EXPECT_EQ(utilities::get_t(tree, L"object.missing", L"d"), L"d");
  EXPECT_EQ(utilities::get_t(tree, L"object.inner.deeper", L"d"), L"d");
  EXPECT_EQ(utilities::get_t(tree, L"object.inner", L"d"), L"x");
  EXPECT_EQ(thrown_exceptions::count(), before);
}

TEST(CoreParsers, GetSubtreeWithDefault) {
  tptree tree;
  tree.put(L"object.inner", L"x");
  tptree fallback;
  fallback.put(L"fallback", L"1");
  EXPECT_EQ(utilities::get_t(tree, L"object", fallback).get<tstring>(L"inner"), L"x");
  // A missing path returns the fallback tree itself.
  EXPECT_EQ(utilities::get_t(tree, L"missing", fallback), fallback);
}

}  // namespace
