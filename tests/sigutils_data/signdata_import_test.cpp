/*
 * Tests of ImportSignData on hand-built SignData. header_of fills a header, plain_signdata puts it
 * before a payload, and import feeds the bytes to a model and returns its points. The tests cover
 * the record layouts of types 8 to 11 with their defaults and implied times, enciphered and
 * compressed payloads, rejection that leaves the model unchanged, and repair of runs of equal time
 * stamps.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "data/payload_cipher.h"
#include "data/raw_data.h"
#include "data/signature_data.h"
#include "data/z_compression.h"
#include "support.h"

using namespace sigutils_test;

namespace {

// The field values differ from every import default, so the tests can tell which values came from
// the header.
SignDataHeader header_of(int32_t type, uint16_t c1, uint16_t c2, uint16_t interval = 5, uint16_t flags = 0) {
  SignDataHeader h;
  h.type = type;
  h.model_type = 23;
  h.flags = flags;
  h.x_resolution = 500;
  h.y_resolution = 600;
  h.sensor_width = 3000;
  h.sensor_height = 2000;
  h.interval = interval;
  h.c1 = c1;
  h.c2 = c2;
  h.max_pressure = 777;
  return h;
}

std::vector<Point> import(const std::vector<uint8_t>& sign_data, CSignatureData& model) {
  const CByteBuffer buffer = to_buffer(sign_data);
  model.ImportSignData(&buffer);
  return points_of(model);
}

std::vector<int32_t> imported_times(const std::vector<int32_t>& times) {
  std::vector<int32_t> payload;
  // Each time becomes a type-10 record at (1, 1) with pressure 100, and all of them are pen-down
  // records.
  for (int32_t t : times) payload.insert(payload.end(), {1, 1, 100, t});
  CSignatureData model;
  import(plain_signdata(header_of(10, 0, static_cast<uint16_t>(times.size())), words(payload)), model);
  std::vector<int32_t> result;
  for (const Point& p : points_of(model)) result.push_back(p.t);
  return result;
}

}  // namespace

TEST(SigDataReader, Type8TakesDefaultsAndImpliedTimes) {
  // Four records, one pen-up entry naming record 2, one naming no record.
  const auto payload = words({10, 20, 11, 21, 12, 22, 13, 23, 2, 0, 99, 0});
  CSignatureData model;
  model.SetPadId("old");
  const auto points = import(plain_signdata(header_of(8, 2, 2, 4), payload), model);
  // Type 8 records carry only x and y. Pressures read as 1, or 0 for records 0 and 2. Times step
  // by the interval of 4, and the entry 99 matches no record.
  EXPECT_EQ(points, (std::vector<Point>{{10, 20, 0, 0}, {11, 21, 1, 4}, {12, 22, 0, 8}, {13, 23, 1, 12}}));
  EXPECT_EQ(model.m_wModelType, 5);
  EXPECT_EQ(model.m_dSensorXResolution, 1000);
  EXPECT_EQ(model.m_dSensorYResolution, 1000);
  EXPECT_EQ(model.m_dSensorWidth, 2150);
  EXPECT_EQ(model.m_dSensorHeight, 1700);
  EXPECT_EQ(model.m_dDisplayWidth, 2150);
  EXPECT_EQ(model.m_dDisplayHeight, 1700);
  EXPECT_EQ(model.m_dMaxPressure, 0);
  // The sample rate is 1000 / interval, which is 250 here. The other values ignore the header in
  // favour of fixed defaults.
  EXPECT_EQ(model.m_dSampleRate, 250);
  EXPECT_EQ(model.GetPadId(), nullptr);
  EXPECT_TRUE(model.OwnsPoints());
}

TEST(SigDataReader, IntervalZeroImportsWithSampleRateZero) {
  // A stored signature whose header names no interval keeps its samples; only the rate is unknown.
  CSignatureData model;
  EXPECT_EQ(import(plain_signdata(header_of(10, 0, 2, 0), words({1, 2, 300, 0, 3, 4, 900, 5})), model),
            (std::vector<Point>{{1, 2, 300, 0}, {3, 4, 900, 5}}));
  // With interval 0, type-10 records keep their stored times.
  EXPECT_EQ(model.m_dSampleRate, 0);
  EXPECT_EQ(model.m_dSensorWidth, 3000);
  EXPECT_EQ(model.m_dMaxPressure, 777);
  EXPECT_EQ(model.m_wModelType, 23);
  // Without times of their own the records of type 8 all get time 0.
  EXPECT_EQ(import(plain_signdata(header_of(8, 0, 3, 0), words({10, 20, 11, 21, 12, 22})), model),
            (std::vector<Point>{{10, 20, 0, 0}, {11, 21, 1, 0}, {12, 22, 1, 0}}));
  EXPECT_EQ(model.m_dSampleRate, 0);
}

TEST(SigDataReader, Type9TakesPressuresFromTheRecords) {
  CSignatureData model;
  // 3 records of x, y, pressure, then one pen-up entry.
  const auto points =
      import(plain_signdata(header_of(9, 1, 2), words({1, 2, 30, 3, 4, 40, 5, 6, 50, 1, 0})), model);
  // Stored pressures are kept except on record 1, which the pen-up entry clears, and the maximum
  // is not taken from the header's 777.
  EXPECT_EQ(points, (std::vector<Point>{{1, 2, 30, 0}, {3, 4, 0, 5}, {5, 6, 50, 10}}));
  EXPECT_EQ(model.m_dMaxPressure, 0);
}

TEST(SigDataReader, Type11ShortLayout) {
  // No longer than 8 bytes per record: the c2 stored records, then the pen-up entry; the
  // record that is not stored stays zero.
  CSignatureData model;
  const auto points = import(plain_signdata(header_of(11, 1, 3, 2), words({1, 1, 2, 2, 3, 3, 2, 0})), model);
  // There are c1 + c2 = 4 points: three stored records and a zero fourth one. Entry 2 clears
  // record 2's pressure.
  EXPECT_EQ(points, (std::vector<Point>{{1, 1, 0, 0}, {2, 2, 1, 2}, {3, 3, 0, 4}, {0, 0, 0, 0}}));
  EXPECT_EQ(model.m_wModelType, 5);
}

TEST(SigDataReader, Type10TakesTheHeader) {
  CSignatureData model;
  auto h = header_of(10, 0, 2);
  auto points = import(plain_signdata(h, words({1, 2, 300, 0, 3, 4, 900, 5})), model);
  EXPECT_EQ(points, (std::vector<Point>{{1, 2, 300, 0}, {3, 4, 900, 5}}));
  EXPECT_EQ(model.m_wModelType, 23);
  EXPECT_EQ(model.m_dSensorXResolution, 500);
  EXPECT_EQ(model.m_dSensorYResolution, 600);
  EXPECT_EQ(model.m_dSensorWidth, 3000);
  EXPECT_EQ(model.m_dDisplayHeight, 2000);
  EXPECT_EQ(model.m_dDisplayResolution, 0);
  EXPECT_EQ(model.m_dMaxPressure, 777);
  // The rate is 1000 / 5 = 200.
  EXPECT_EQ(model.m_dSampleRate, 200);

  // Without a maximum pressure the largest record pressure stands in, taken before the
  // pen-up entries clear pressures.
  h.max_pressure = 0;
  h.c1 = 1;
  h.c2 = 1;
  points = import(plain_signdata(h, words({1, 2, 300, 0, 3, 4, 900, 5, 1, 0})), model);
  EXPECT_EQ(points[1].p, 0);
  // The maximum is 900, taken from record 1 even though its own pressure now reads 0.
  EXPECT_EQ(model.m_dMaxPressure, 900);

}

TEST(SigDataReader, EncipheredAndCompressedPayloads) {
  const auto plain = words({1, 2, 300, 0, 3, 4, 900, 5});
  CZCompression zlib;
  // The payloads are compressed first and then enciphered, so "both" is the enciphered zlib
  // stream.
  uint32_t length = CZCompression::CompressBound(static_cast<uint32_t>(plain.size()));
  std::vector<uint8_t> compressed(length);
  ASSERT_EQ(zlib.Compress(compressed.data(), length, plain.data(), static_cast<uint32_t>(plain.size())), Z_OK);
  compressed.resize(length);
  std::vector<uint8_t> enciphered, both;
  ASSERT_EQ(EncipherPayload(plain, enciphered), S_OK);
  ASSERT_EQ(EncipherPayload(compressed, both), S_OK);

  const std::vector<Point> expected = {{1, 2, 300, 0}, {3, 4, 900, 5}};
  const struct {
    uint16_t flags;
    const std::vector<uint8_t>& payload;
  } cases[] = {{0x0200, compressed}, {0x0008, enciphered}, {0x0208, both}, {0x0208 | 0x0010, both}};
  for (const auto& c : cases) {
    CSignatureData model;
    EXPECT_EQ(import(plain_signdata(header_of(10, 0, 2, 5, c.flags), c.payload), model), expected) << c.flags;
  }
}

TEST(SigDataReader, UndecodableSignDataLeavesTheModelAsItWas) {
  const auto good = words({1, 2, 300, 0, 3, 4, 900, 5});
  auto truncated_cipher = plain_signdata(header_of(10, 0, 2, 5, 0x0008), good);
  truncated_cipher.pop_back();
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"type 7", plain_signdata(header_of(7, 0, 2), good)},
      {"type 12", plain_signdata(header_of(12, 0, 2), good)},
      {"flags 0x0400", plain_signdata(header_of(10, 0, 2, 5, 0x0400), good)},
      {"short header", std::vector<uint8_t>(27, 0)},
      {"no records", plain_signdata(header_of(10, 0, 0), good)},
      {"payload too short", plain_signdata(header_of(10, 1, 2), good)},
      {"partial cipher block", truncated_cipher},
      {"not a zlib stream", plain_signdata(header_of(10, 0, 2, 5, 0x0200), good)},
  };
  for (const auto& c : cases) {
    CSignatureData model;
    model.m_dSampleRate = 123;
    model.SetPadId("keep");
    const auto points = make_points({{5, 6, 7, 8}});
    model.BorrowPoints(points.data(), 1);
    const CByteBuffer buffer = to_buffer(c.bytes);
    EXPECT_TRUE(throws_vt_error([&] { model.ImportSignData(&buffer); }, E_INVALIDARG, L"pbtarrSignData")) << c.what;
    EXPECT_EQ(model.m_dSampleRate, 123) << c.what;
    // 20 is the model type a fresh model has. Together with the pad id and the borrowed array it
    // shows the model was not touched.
    EXPECT_EQ(model.m_wModelType, 20) << c.what;
    EXPECT_STREQ(model.GetPadId(), "keep");
    EXPECT_EQ(model.Points().data(), points.data()) << c.what;
  }
  CSignatureData model;
  EXPECT_TRUE(throws_vt_error([&] { model.ImportSignData(nullptr); }, E_POINTER, L"pbtarrSignData"));
  const CByteBuffer empty;
  EXPECT_TRUE(throws_vt_error([&] { model.ImportSignData(&empty); }, E_INVALIDARG, L"pbtarrSignData"));
}

TEST(SigDataReader, TimeRepairSpreadsRunsOfEqualTimes) {
  const struct {
    std::vector<int32_t> in, out;
  } cases[] = {
      {{0, 10, 10, 10, 40}, {0, 10, 20, 30, 40}},
      {{0, 10, 10}, {0, 10, 10}},                          // a run at the end keeps its times
      {{0, 10, 10, 10, 41, 45}, {0, 10, 20, 31, 41, 45}},  // the run's end keeps its time stamp
      {{0, 10, 10, 5, 5, 9}, {0, 10, 10, 5, 7, 9}},        // nothing to spread towards an earlier time
      {{4, 4, 4, 4, 4, 5}, {4, 4, 4, 5, 5, 5}},            // a step under 1 ms rounds
      {{-20, -20, 0}, {-20, -10, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(imported_times(c.in), c.out);
}
