// Realistic signatures written as records and read back.
#include <cmath>
#include <numbers>

#include "support.h"

using namespace sigutils_test;

namespace {

// Three strokes of a looping hand, 200 Hz, starting far from time 0, with pen-up samples
// between the strokes and pressures that are not whole numbers.
std::vector<Point> signature() {
  std::vector<Point> points;
  // The times start far from 0, so expected_points checks that times come back relative to the
  // first point.
  int32_t t = 123456;
  for (int stroke = 0; stroke < 3; ++stroke) {
    const double left = 600 + 2400.0 * stroke;
    for (int i = 0; i <= 240; ++i) {
      const double phase = i / 240.0;
      const double angle = 6 * std::numbers::pi * phase;
      const double x = left + 1800 * phase + 350 * std::cos(angle);
      // The 0.37 offsets in y and the 0.25 in pressure keep the values off whole numbers, so
      // rounding on import is exercised.
      const double y = 2000 + 900 * std::sin(angle) * std::sin(std::numbers::pi * phase) + 0.37 * stroke;
      // The zero pressure at each stroke's first and last sample gives the pen-up samples between
      // strokes.
      const double p = i == 0 || i == 240 ? 0 : 180 + 700 * std::sin(std::numbers::pi * phase) + 0.25;
      points.push_back({x, y, p, t});
      t += 5;
    }
    t += 180;  // the pen travels in the air
  }
  return points;
}

class SigIsoRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.m_dSensorWidth = 8192;
    source_.m_dSensorHeight = 4096;
    source_.m_dSensorXResolution = 1000;
    source_.m_dSensorYResolution = 2540;
    source_.m_dMaxPressure = 1024;
    // Without the vendor block this rate is not kept: the record is read back as 250, and with the
    // block as 200.
    source_.m_dSampleRate = 199.6;
    source_.m_dDisplayWidth = 640;
    source_.m_dDisplayHeight = 480;
    source_.m_dDisplayResolution = 96;
    source_.m_wModelType = 102;
    source_.SetPadId("TARVO-000417");
    source_.SetTimestamp("2026-12-12T14:03:27Z");
    source_.SetSoftwareName("VTPadServer");
    source_.m_nSoftwareMajor = 3;
    source_.m_nSoftwareMinor = 1;
    source_.m_nSoftwareRevision = 0;
    source_.m_nSoftwareBuild = 0;
    points_ = make_points(signature());
    // The source only borrows points_, which must outlive it. The first test checks that creating
    // the record neither took the points nor moved them.
    source_.BorrowPoints(points_.data(), static_cast<DWORD>(points_.size()));
  }

  // Option 1 writes the vendor block with the identification fields, and option 0 leaves it out.
  void round_trip(int32_t options, const CByteBuffer* custom = nullptr, int32_t blocks = 0) {
    CByteBuffer record;
    source_.CreateIsoData(&record, options, custom, blocks);
    target_.ImportIsoData(&record);
  }

  // Coordinates and pressures come back whole, times relative to the first point.
  std::vector<Point> expected_points() const {
    std::vector<Point> expected;
    for (const SignaturePoint& p : points_) {
      // floor(v + 0.5) rounds halves up. For example, the peak pressure 180 + 700 + 0.25 = 880.25
      // comes back as 880.
      expected.push_back({std::floor(p.x + 0.5), std::floor(p.y + 0.5), std::floor(p.p + 0.5), p.t - points_[0].t});
    }
    return expected;
  }

  void expect_sensor() const {
    EXPECT_EQ(target_.m_dSensorWidth, 8192);
    EXPECT_EQ(target_.m_dSensorHeight, 4096);
    // The display size comes back as the sensor size with resolution 0, not the source's 640 by
    // 480 at 96.
    EXPECT_EQ(target_.m_dDisplayWidth, 8192);
    EXPECT_EQ(target_.m_dDisplayHeight, 4096);
    EXPECT_EQ(target_.m_dDisplayResolution, 0);
    EXPECT_EQ(target_.m_dMaxPressure, 1024);
    EXPECT_DOUBLE_EQ(target_.m_dSensorXResolution, 1000.125);  // through the 16-bit scaling value
    EXPECT_DOUBLE_EQ(target_.m_dSensorYResolution, 2540);      // 100 per millimetre is exact
    EXPECT_EQ(points_of(target_), expected_points());
  }

  void expect_identification() const {
    EXPECT_EQ(target_.m_wModelType, 102);
    EXPECT_STREQ(target_.GetPadId(), "TARVO-000417");
    EXPECT_STREQ(target_.GetTimestamp(), "2026-12-12T14:03:27Z");
    EXPECT_STREQ(target_.GetSoftwareName(), "VTPadServer");
    EXPECT_EQ(target_.m_dSampleRate, 200);
    EXPECT_EQ(target_.m_nSoftwareMajor, 3);
    EXPECT_EQ(target_.m_nSoftwareMinor, 1);
    EXPECT_EQ(target_.m_nSoftwareRevision, 0);
    EXPECT_EQ(target_.m_nSoftwareBuild, 0);
  }

  CSignatureData source_;
  CSignatureData target_;
  std::vector<SignaturePoint> points_;
};

}  // namespace

TEST_F(SigIsoRoundTrip, WithVendorBlockKeepsIdentification) {
  round_trip(1);
  expect_sensor();
  expect_identification();
  // Creating leaves the source as it was.
  EXPECT_EQ(source_.Points().data(), points_.data());
  EXPECT_FALSE(source_.OwnsPoints());
}

TEST_F(SigIsoRoundTrip, WithoutVendorBlockGuessesThePad) {
  round_trip(0);
  expect_sensor();
  EXPECT_EQ(target_.m_wModelType, 101);  // a Tarvo sensor with 1024 pressure levels
  EXPECT_EQ(target_.m_dSampleRate, 250);
  EXPECT_EQ(target_.GetPadId(), nullptr);
  EXPECT_EQ(target_.GetTimestamp(), nullptr);
  EXPECT_EQ(target_.GetSoftwareName(), nullptr);
  // With no vendor block the version numbers are -1, and the strings above are null rather than
  // empty.
  EXPECT_EQ(target_.m_nSoftwareMajor, -1);
  EXPECT_EQ(target_.m_nSoftwareBuild, -1);
}

TEST_F(SigIsoRoundTrip, WithCustomDataKeepsIdentification) {
  // The block length 0x20 = 32 is the 8-byte block header plus the 24-byte text field.
  const CByteBuffer custom = to_buffer(concat({hex("0020 43555300 0001"), text_field("customer reference", 24)}));
  round_trip(1, &custom, 1);
  expect_sensor();
  expect_identification();
}

TEST_F(SigIsoRoundTrip, ReimportedRecordWritesTheSameBytes) {
  CByteBuffer first;
  source_.CreateIsoData(&first, 1, nullptr, 0);
  target_.ImportIsoData(&first);
  CByteBuffer second;
  target_.CreateIsoData(&second, 1, nullptr, 0);
  // Equal bytes after one import show that rounding and identification are already stable after
  // the first write.
  EXPECT_EQ(to_vector(second), to_vector(first));
}
