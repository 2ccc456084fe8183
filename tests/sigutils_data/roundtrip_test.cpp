/*
 * Checks that points written by CreateSignData and read back by ImportSignData come back rounded
 * to whole units, with pressures scaled up to a range of at least 1024 and header properties cut
 * to what the format keeps. signature() builds pad-like strokes with hovering samples. RoundTrip
 * sets the source model's properties, lends it the points, writes the SignData and imports it into
 * a second model. The second test checks that time stamps shared by pairs of samples are spread
 * evenly and that a repeated sample is dropped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/signature_data.h"
#include "support.h"

using namespace sigutils_test;

namespace {

// A signature as a pad delivers it: strokes of pen-down samples every `interval` ms, each
// followed by a pen-up sample and a few hovering samples with pressure 0.
std::vector<Point> signature(std::size_t strokes, std::size_t per_stroke, int32_t interval, double max_pressure) {
  std::vector<Point> points;
  int32_t t = 0;
  double x = 100.3;
  for (std::size_t s = 0; s < strokes; ++s) {
    for (std::size_t i = 0; i < per_stroke; ++i, t += interval) {
      x += 1.7;
      const double y = 3000 + 800 * std::sin(static_cast<double>(points.size()) / 25.0);
      // Pressure runs between 1 and max_pressure and starts halfway, for example 128 at i = 0 when
      // max_pressure is 255.
      const double p = 1 + (max_pressure - 1) * (0.5 + 0.5 * std::sin(static_cast<double>(i) / 40.0));
      points.push_back({x, y, p, t});
    }
    for (int hover = 0; hover < 4; ++hover, t += interval) {
      x += 2.3;
      points.push_back({x, 3100.0 + hover, 0, t});
    }
  }
  return points;
}

struct RoundTrip {
  CSignatureData source;
  CSignatureData imported;
  // This is a member so the array that source is lent stays alive for as long as source.
  std::vector<SignaturePoint> lent;

  explicit RoundTrip(const std::vector<Point>& points, double max_pressure) {
    source.m_wModelType = 23;
    source.m_dSampleRate = 200;
    source.m_dMaxPressure = max_pressure;
    source.m_dSensorWidth = 9600.7;
    source.m_dSensorHeight = 6000;
    source.m_dSensorXResolution = 2540.5;
    source.m_dSensorYResolution = 2540;
    source.SetPadId("pad 1");
    lent = make_points(points);
    source.BorrowPoints(lent.data(), static_cast<DWORD>(lent.size()));
    CByteBuffer sign_data;
    source.CreateSignData(&sign_data);
    imported.ImportSignData(&sign_data);
  }
};

}  // namespace

TEST(SigDataRoundTrip, RealisticSignatureComesBackOnTheWrittenGrid) {
  for (double max_pressure : {255.0, 1024.0, 2047.6}) {
    const auto points = signature(20, 300, 5, max_pressure);
    ASSERT_GT(points.size(), 6000u);
    RoundTrip trip(points, max_pressure);
    const CSignatureData& m = trip.imported;

    // A maximum below 1024 scales pressures up to a 1024 range. For max 255 the factor is about
    // 4.016, so 128 becomes floor(514.0 + 0.5) = 514.
    const double factor = max_pressure < 1024 ? 1024 / max_pressure : 1;
    std::vector<Point> expected;
    for (const Point& p : points) {
      expected.push_back({std::floor(p.x + 0.5), std::floor(p.y + 0.5), std::floor(p.p * factor + 0.5), p.t});
    }
    // The writer stores the first record with pressure 0, as the writer tests show for a single
    // point of pressure 90.
    expected[0].p = 0;
    EXPECT_EQ(points_of(m), expected) << max_pressure;

    // The stored maximum is at least 1024 and is rounded up, so 2047.6 reads back as 2048.
    EXPECT_EQ(m.m_dMaxPressure, max_pressure > 1024 ? 2048 : 1024);
    EXPECT_EQ(m.m_dSampleRate, 200);
    EXPECT_EQ(m.m_wModelType, 23);
    // Sensor sizes and resolutions come back truncated, 9600.7 as 9600 and 2540.5 as 2540, unlike
    // the point coordinates, which are rounded.
    EXPECT_EQ(m.m_dSensorWidth, 9600);
    EXPECT_EQ(m.m_dSensorHeight, 6000);
    EXPECT_EQ(m.m_dSensorXResolution, 2540);
    // The display size takes the sensor size, and the pad id and software version are not carried
    // through.
    EXPECT_EQ(m.m_dDisplayWidth, 9600);
    EXPECT_EQ(m.m_dDisplayHeight, 6000);
    EXPECT_EQ(m.m_dDisplayResolution, 0);
    EXPECT_EQ(m.GetPadId(), nullptr);
    EXPECT_EQ(m.m_nSoftwareMajor, -1);
  }
}

TEST(SigDataRoundTrip, SharedTimeStampsAreSpreadAndRepeatsDropped) {
  // A pad that stamps two samples per 10 ms tick, and one sample repeated at the same place.
  std::vector<Point> points;
  // Samples 2k and 2k+1 share time 10k. Inserting a copy of sample 10 makes 4001 points, and the
  // import must drop that copy to get back to 4000.
  for (int32_t i = 0; i < 4000; ++i) points.push_back({10.0 + i, 20.0 + i % 7, 500, (i / 2) * 10});
  points.insert(points.begin() + 11, points[10]);
  RoundTrip trip(points, 1024);

  const auto imported = points_of(trip.imported);
  ASSERT_EQ(imported.size(), 4000u);
  for (std::size_t i = 0; i < imported.size(); ++i) {
    // The pair at the end has no later time stamp to spread towards.
    const std::size_t slot = i + 1 == imported.size() ? i - 1 : i;
    EXPECT_EQ(imported[i].t, static_cast<int32_t>(slot * 5)) << i;
    EXPECT_EQ(imported[i].x, 10.0 + static_cast<double>(i)) << i;
  }
}
