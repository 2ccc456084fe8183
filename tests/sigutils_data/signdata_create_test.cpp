/*
 * Tests of CreateSignData. The fixture gives a model properties and four lent points. write()
 * creates SignData and undoes cipher and compression through unpack, and records() reads the
 * 16-byte type-10 records that unpack yields. The tests pin exact header and payload bytes, the
 * order in which missing properties are reported, the interval taken from the sample rate,
 * pressure scaling, header fields that overflow 16 bits, record count limits and pen-up entries.
 */
#include <gtest/gtest.h>

#include "data/little_endian.h"
#include "data/payload_cipher.h"
#include "data/raw_data.h"
#include "data/signature_data.h"
#include "support.h"

using namespace sigutils_test;

namespace {

class SigDataWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    model_.m_wModelType = 23;
    model_.m_dSampleRate = 250;
    model_.m_dMaxPressure = 512;
    model_.m_dSensorWidth = 2000.9;
    model_.m_dSensorHeight = 1000;
    model_.m_dSensorXResolution = 1000;
    model_.m_dSensorYResolution = 1000;
    // The second point repeats the first one's place, and the third has pressure 0, which makes it
    // a pen-up sample.
    lend({{10.4, 20.6, 300, 0}, {10.4, 20.6, 300, 4}, {15, 25, 0, 8}, {20, 30, 500, 12}});
  }
  void lend(const std::vector<Point>& points) {
    points_ = make_points(points);
    model_.BorrowPoints(points_.data(), static_cast<DWORD>(points_.size()));
  }
  Unpacked write() {
    CByteBuffer out;
    model_.CreateSignData(&out);
    return unpack(out);
  }
  // The records of a plain type-10 payload as (x, y, pressure, time).
  static std::vector<RawPoint> records(const Unpacked& u) {
    // The header counts c1 and c2 together give the number of 16-byte records that precede the
    // pen-up entries.
    std::vector<RawPoint> result(std::size_t{u.header.c1} + u.header.c2);
    for (std::size_t i = 0; i < result.size(); ++i) {
      const uint8_t* r = &u.plain[16 * i];
      result[i] = {utilities::load_le32s(r), utilities::load_le32s(r + 4), utilities::load_le32s(r + 8),
                   utilities::load_le32s(r + 12)};
    }
    return result;
  }

  CSignatureData model_;
  std::vector<SignaturePoint> points_;
};

}  // namespace

TEST_F(SigDataWriter, KnownSignatureGivesKnownBytes) {
  CByteBuffer out;
  model_.CreateSignData(&out);
  const auto bytes = to_vector(out);
  ASSERT_GT(bytes.size(), kSignDataHeaderSize);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + kSignDataHeaderSize),
            hex("0a000000 01000000 1700 0802 e803 e803 d007 e803 0400 0100 0200 0004"));
  // The enciphered payload is made of whole 8-byte blocks, and a partial block is refused on
  // import.
  EXPECT_EQ((bytes.size() - kSignDataHeaderSize) % 8, 0u);

  const Unpacked u = unpack(out);
  // Point 2 repeats point 1 and is dropped. Coordinates round to 10, 21. The first pressure is 0,
  // and 500 doubles to 1000 because the 512 maximum scales to 1024. The records are followed by
  // the pen-up entry naming record 1.
  EXPECT_EQ(u.plain, hex("0a000000 15000000 00000000 00000000 0f000000 19000000 00000000 08000000 "
                               "14000000 1e000000 e8030000 0c000000 01000000 00000000"));

  std::vector<uint8_t> deciphered;
  ASSERT_EQ(DecipherPayload(std::span(bytes).subspan(kSignDataHeaderSize), deciphered), S_OK);
  // The deciphered payload starts with the usual zlib stream header for best compression.
  EXPECT_EQ(deciphered[0], 0x78);
  EXPECT_EQ(deciphered[1], 0xDA);
}

TEST_F(SigDataWriter, RefusesMissingPropertiesInOrder) {
  const struct {
    double CSignatureData::*property;
    const wchar_t* name;
  } required[] = {{&CSignatureData::m_dSampleRate, L"SampleRate"},
                  {&CSignatureData::m_dSensorWidth, L"SensorWidth"},
                  {&CSignatureData::m_dSensorHeight, L"SensorHeight"},
                  {&CSignatureData::m_dSensorXResolution, L"SensorXResolution"},
                  {&CSignatureData::m_dSensorYResolution, L"SensorYResolution"},
                  {&CSignatureData::m_dMaxPressure, L"MaxPressure"}};
  // All six properties are zeroed. Each pass expects the error for the first one still zero and
  // then sets it, which fixes the order of the checks.
  for (const auto& r : required) model_.*r.property = 0;
  CByteBuffer out;
  for (const auto& r : required) {
    EXPECT_TRUE(throws_vt_error([&] { model_.CreateSignData(&out); }, VTSIG_PROPERTY_NOT_POSITIVE, r.name));
    model_.*r.property = 1000;
  }
  EXPECT_TRUE(throws_vt_error([&] { model_.CreateSignData(nullptr); }, E_POINTER, L"pbtarrSignData"));
  model_.BorrowPoints(nullptr, 0);
  EXPECT_TRUE(throws_vt_error([&] { model_.CreateSignData(&out); }, VTSIG_NO_POINTS));
  // The failed calls leave the output buffer empty.
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(SigDataWriter, IntervalFromSampleRate) {
  const struct {
    double rate;
    uint16_t interval;
  } cases[] = {{250, 4}, {300, 3}, {2000, 1}, {2500, 1} /* would round to 0 */, {0.0153, 65359}};
  for (const auto& c : cases) {
    model_.m_dSampleRate = c.rate;
    EXPECT_EQ(write().header.interval, c.interval) << c.rate;
  }
  model_.m_dSampleRate = 0.015;  // an interval of 66667 ms does not fit the header
  CByteBuffer out;
  EXPECT_TRUE(throws_vt_error([&] { model_.CreateSignData(&out); }, E_INVALIDARG, L"SampleRate"));
}

TEST_F(SigDataWriter, PressureRangeIsAtLeast1024) {
  const struct {
    double max_pressure;
    uint16_t field;
    int32_t last_pressure;  // of the point with pressure 500
  } cases[] = {{255, 1024, 2008}, {1024, 1024, 500}, {2048, 2048, 500}, {2048.5, 2049, 500}};
  for (const auto& c : cases) {
    model_.m_dMaxPressure = c.max_pressure;
    const Unpacked u = write();
    EXPECT_EQ(u.header.max_pressure, c.field) << c.max_pressure;
    EXPECT_EQ(records(u).back().pressure, c.last_pressure) << c.max_pressure;
  }
}

TEST_F(SigDataWriter, HeaderFieldsThatDoNotFitAreRefused) {
  const struct {
    double CSignatureData::*property;
    double value;
    const wchar_t* name;
  } cases[] = {{&CSignatureData::m_dSensorWidth, 65536, L"SensorWidth"},
               {&CSignatureData::m_dSensorHeight, 1e9, L"SensorHeight"},
               {&CSignatureData::m_dSensorXResolution, 70000, L"SensorXResolution"},
               {&CSignatureData::m_dSensorYResolution, 65536.5, L"SensorYResolution"},
               {&CSignatureData::m_dMaxPressure, 65535.5, L"MaxPressure"}};
  for (const auto& c : cases) {
    CSignatureData& m = model_;
    const double saved = m.*c.property;
    m.*c.property = c.value;
    CByteBuffer out;
    EXPECT_TRUE(throws_vt_error([&] { m.CreateSignData(&out); }, E_INVALIDARG, c.name)) << c.value;
    m.*c.property = saved;
  }
  model_.m_dSensorWidth = 65535.9;
  EXPECT_EQ(write().header.sensor_width, 65535);
}

TEST_F(SigDataWriter, TooManyRecordsOfOneKindAreRefused) {
  std::vector<Point> many;
  // 65537 pen-down points are one more than a 16-bit count allows. x cycles through 2000 values so
  // no point repeats its predecessor.
  for (int32_t i = 0; i <= 65536; ++i) many.push_back({static_cast<double>(i % 2000), 5, 100, i});
  lend(many);
  CByteBuffer out;
  EXPECT_TRUE(throws_vt_error([&] { model_.CreateSignData(&out); }, E_INVALIDARG, L"pbtarrSignData"));

  many.resize(65535);
  lend(many);
  EXPECT_EQ(write().header.c2, 65535);
}

TEST_F(SigDataWriter, OnePointAndPenUpEntries) {
  lend({{7, 8, 0, 3}});
  Unpacked u = write();
  EXPECT_EQ(u.header.c1 + u.header.c2, 1);
  EXPECT_EQ(u.plain, words({7, 8, 0, 3, 0, 0}));

  lend({{7, 8, 90, 3}});
  u = write();
  EXPECT_EQ(u.header.c2, 1);
  EXPECT_EQ(u.plain, words({7, 8, 0, 3}));

  // A pen-up record at the origin gets no entry; its slot stays zero and names record 0.
  lend({{7, 8, 90, 0}, {0, 0, 0, 4}, {9, 9, 0, 8}, {10, 10, 50, 12}});
  u = write();
  EXPECT_EQ(u.header.c1, 2);
  // The 64 bytes skipped are the four records, and the two pen-up entries follow them.
  EXPECT_EQ(std::vector<uint8_t>(u.plain.begin() + 64, u.plain.end()), words({2, 0, 0, 0}));
}
