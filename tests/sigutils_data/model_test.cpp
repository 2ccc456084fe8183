/*
 * Unit tests for CSignatureData and the small data helpers. They cover the constructor and Reset
 * defaults, the three byte-limited text setters and the CVTError they throw, Windows-1252
 * conversion in both directions, borrowed point arrays, RoundHalfUp's rounding and saturation,
 * CByteBuffer's bounds checks and CVTError's text truncation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data/byte_buffer.h"
#include "data/signature_data.h"
#include "data/windows_1252.h"
#include "support.h"

using namespace sigutils_test;

namespace {

// Checks the state that a fresh model and a reset model share: nine doubles at 0, four version
// numbers at -1, null texts and no points. The model type is left out because the constructor and
// Reset give it different values.
void expect_numbers_zero(const CSignatureData& m) {
  for (double v : {m.m_dSampleRate, m.m_dMaxPressure, m.m_dSensorWidth, m.m_dSensorHeight, m.m_dSensorXResolution,
                   m.m_dSensorYResolution, m.m_dDisplayWidth, m.m_dDisplayHeight, m.m_dDisplayResolution}) {
    EXPECT_EQ(v, 0);
  }
  for (int16_t v : {m.m_nSoftwareMajor, m.m_nSoftwareMinor, m.m_nSoftwareRevision, m.m_nSoftwareBuild}) {
    EXPECT_EQ(v, -1);
  }
  EXPECT_EQ(m.GetPadId(), nullptr);
  EXPECT_EQ(m.GetSoftwareName(), nullptr);
  EXPECT_EQ(m.GetTimestamp(), nullptr);
  EXPECT_FALSE(m.HasPoints());
}

}  // namespace

TEST(SigDataModel, FreshModelAndResetDefaults) {
  CSignatureData model;
  EXPECT_EQ(model.m_wModelType, 20);
  expect_numbers_zero(model);

  model.m_dSampleRate = 200;
  model.m_nSoftwareBuild = 7;
  model.SetPadId("pad");
  const auto points = make_points({{1, 2, 3, 4}});
  model.BorrowPoints(points.data(), 1);
  model.Reset();
  // Reset sets the model type to 0, unlike the constructor's 20, and also drops the borrowed
  // points.
  EXPECT_EQ(model.m_wModelType, 0);
  expect_numbers_zero(model);
}

// One parameter set per text field: setter and getter as member pointers, the byte limit, and the
// parameter name and message the thrown CVTError must carry.
struct TextCase {
  void (CSignatureData::*set)(const char*);
  const char* (CSignatureData::*get)() const noexcept;
  std::size_t limit;
  const wchar_t* parameter_name;
  const wchar_t* message;
};

class SigDataText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SigDataText, LimitsAndReplacement) {
  const TextCase& c = GetParam();
  CSignatureData model;
  const std::string at_limit(c.limit, 'a');
  (model.*c.set)(at_limit.c_str());
  EXPECT_EQ(std::string((model.*c.get)()), at_limit);

  const std::string too_long(c.limit + 1, 'b');
  // A plain try/catch is used here instead of throws_vt_error so that the message text can be
  // checked as well.
  try {
    (model.*c.set)(too_long.c_str());
    ADD_FAILURE() << "too long a text was stored";
  } catch (const CVTError& e) {
    EXPECT_EQ(e.GetHResult(), E_INVALIDARG);
    EXPECT_EQ(e.GetParameterName(), c.parameter_name);
    EXPECT_EQ(e.GetMessageText(), c.message);
  }
  EXPECT_EQ(std::string((model.*c.get)()), at_limit);

  EXPECT_TRUE(throws_vt_error([&] { (model.*c.set)(nullptr); }, E_POINTER, c.parameter_name));
  EXPECT_EQ(std::string((model.*c.get)()), at_limit);

  (model.*c.set)("xy");
  EXPECT_EQ(std::string((model.*c.get)()), "xy");
  (model.*c.set)("longer text");
  EXPECT_EQ(std::string((model.*c.get)()), "longer text");

  // An empty text is a text, unlike none.
  (model.*c.set)("");
  ASSERT_NE((model.*c.get)(), nullptr);
  EXPECT_EQ(std::string((model.*c.get)()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SigDataText,
    ::testing::Values(TextCase{&CSignatureData::SetPadId, &CSignatureData::GetPadId, 16, L"szPadId",
                               L"Must not be longer than 16 characters!"},
                      TextCase{&CSignatureData::SetSoftwareName, &CSignatureData::GetSoftwareName, 15,
                               L"szSoftwareName", L"Must not be longer than 15 characters!"},
                      TextCase{&CSignatureData::SetTimestamp, &CSignatureData::GetTimestamp, 23, L"szTimestamp",
                               L"Must not be longer than 23 characters!"}));

TEST(SigDataModel, Windows1252TextsCountOneBytePerCharacter) {
  // 16 characters outside ASCII still fit the 16-byte pad id once converted.
  const std::u16string text = u"\u00e4\u00f6\u00fc\u20ac\u00df\u2122\u0160\u017d\u00e9\u00e8\u00ea\u00e0\u00e1\u00e2\u00e3\u00e5";
  // Each of the 16 characters maps to a single byte, so the narrow form is 16 bytes long.
  const std::string narrow = utilities::to_windows_1252(text);
  EXPECT_EQ(narrow.size(), 16u);
  CSignatureData model;
  model.SetPadId(narrow.c_str());
  EXPECT_EQ(utilities::from_windows_1252(model.GetPadId()), text);
}

TEST(SigDataModel, Windows1252Conversion) {
  // € becomes 0x80, Ÿ becomes 0x9F and ÿ becomes 0xFF.
  EXPECT_EQ(utilities::to_windows_1252(u"A\u20ac\u0178\u00ff"), "A\x80\x9f\xff");
  // Characters the code page lacks become '?', a surrogate pair as one character.
  EXPECT_EQ(utilities::to_windows_1252(u"\u4e2d\U0001F600x\xd800"), "??x?");
  // 0x81 has no character in the code page and comes back as U+0081; the other bytes map to their
  // code-page characters.
  EXPECT_EQ(utilities::from_windows_1252("\x80\x81\x9f\xa0"), u"\u20ac\u0081\u0178\u00a0");
}

TEST(SigDataModel, GetPointsAndBorrowing) {
  CSignatureData model;
  EXPECT_TRUE(throws_vt_error([&] { model.GetPoints(nullptr); }, E_POINTER, L"pdwCount"));
  DWORD count = 99;
  // With no points, the result is null and the count is set to 0, overwriting the seeded 99.
  EXPECT_EQ(model.GetPoints(&count), nullptr);
  EXPECT_EQ(count, 0u);

  const auto points = make_points({{1, 2, 3, 4}, {5, 6, 7, 8}});
  model.BorrowPoints(points.data(), 2);
  EXPECT_EQ(model.GetPoints(&count), points.data());
  EXPECT_EQ(count, 2u);
  // Borrowed points are not owned, so the model must not free the caller's array.
  EXPECT_FALSE(model.OwnsPoints());
}

TEST(SigDataModel, RoundHalfUp) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0.5, 1},       {-0.5, 0},       {1.49999, 1},   {-1.5, -1},        {2.5, 3},
               {-2.6, -3},     {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfUp(c.in), c.out) << c.in;
}

TEST(SigDataModel, ByteBuffer) {
  CByteBuffer buffer;
  // A zero-size allocation is refused, as is copying into a buffer that was never allocated.
  EXPECT_FALSE(buffer.Allocate(0));
  const uint8_t bytes[] = {1, 2, 3, 4};
  EXPECT_FALSE(buffer.CopyIn(bytes, 4));
  ASSERT_TRUE(buffer.Allocate(4));
  // Allocating again while already allocated is refused.
  EXPECT_FALSE(buffer.Allocate(4));
  EXPECT_TRUE(buffer.CopyIn(bytes, 0));
  EXPECT_EQ(to_vector(buffer), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(buffer.CopyIn(bytes, 2, 2));
  // The first two source bytes land at positions 2 and 3, leaving the first two bytes as they
  // were.
  EXPECT_EQ(to_vector(buffer), (std::vector<uint8_t>{1, 2, 1, 2}));
  // Bytes that would land behind the end are refused instead of written.
  EXPECT_FALSE(buffer.CopyIn(bytes, 2, 3));
  EXPECT_FALSE(buffer.CopyIn(bytes, 5));
  buffer.Free();
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(SigDataModel, ErrorTextsAreBounded) {
  const std::wstring long_name(40, L'n');
  const std::wstring long_message(300, L'm');
  // The two-string constructor defaults the result code to E_INVALIDARG and truncates the name to
  // 31 characters and the message to 255.
  const CVTError e(long_name.c_str(), long_message.c_str());
  EXPECT_EQ(e.GetHResult(), E_INVALIDARG);
  EXPECT_EQ(e.GetParameterName().size(), 31u);
  EXPECT_EQ(e.GetMessageText().size(), 255u);
  const CVTError plain(VTSIG_NO_POINTS);
  // A CVTError built from a code alone has an empty parameter name.
  EXPECT_TRUE(plain.GetParameterName().empty());
  EXPECT_GE(VTSIG_NO_POINTS, 0) << "the library's own codes must not look like failures";
}
