/*
 * Tests CSignatureData::Rescale on a fixture model. Rescale takes target x and y units, pressure
 * levels, a sample rate and a flag that replaces times with indices. It scales coordinates and
 * pressure, keeps one point per slot of the new rate and updates the model's sensor and rate
 * fields. It then owns a new point array and leaves the lent one unchanged. Arguments are
 * validated in order, and each failure throws before anything changes.
 */
#include <gtest/gtest.h>

#include "data/signature_data.h"
#include "support.h"

using namespace sigutils_test;

namespace {

// A 250 Hz pad with 2000 x 1000 sensor units at 1000 dpi and 1023 pressure steps.
class SigDataRescale : public ::testing::Test {
 protected:
  void SetUp() override {
    model_.m_dSampleRate = 250;
    model_.m_dSensorWidth = 2000;
    model_.m_dSensorHeight = 1000;
    model_.m_dSensorXResolution = 1000;
    model_.m_dSensorYResolution = 1000;
    model_.m_dMaxPressure = 1023;
  }
  // The converted array is kept in points_ because the model only borrows it, so it must live as
  // long as the model uses it.
  void lend(const std::vector<Point>& points) {
    points_ = make_points(points);
    model_.BorrowPoints(points_.data(), static_cast<DWORD>(points_.size()));
  }

  CSignatureData model_;
  std::vector<SignaturePoint> points_;
};

}  // namespace

TEST_F(SigDataRescale, SameGridKeepsEveryPointRounded) {
  lend({{10.4, 20.5, 300.2, 0}, {11.6, 21.4, 400.7, 4}, {12, 22, 0, 8}, {13, 23, 500, 12}});
  // The target grid matches the model (1024 levels against a maximum of 1023), so only rounding
  // and the pressure of the first point change. For example, 20.5 becomes 21 and 400.7 becomes
  // 401, while the first point's pressure becomes 0.
  model_.Rescale(2000, 1000, 1024, 250, false);
  EXPECT_EQ(points_of(model_), (std::vector<Point>{{10, 21, 0, 0}, {12, 21, 401, 4}, {12, 22, 0, 8}, {13, 23, 500, 12}}));
  EXPECT_TRUE(model_.OwnsPoints());
  EXPECT_EQ(points_[1].x, 11.6) << "the lent array belongs to the point list and stays as it was";
}

TEST_F(SigDataRescale, SlotsTakeTheFirstPointUpToTheSlotTime) {
  lend({{0, 0, 100, 0}, {100, 100, 100, 4}, {200, 200, 100, 8}, {300, 300, 100, 12}});
  // At 125 Hz the slots are 8 ms apart. The 8 ms slot takes the 4 ms point, whose x of 100 halves
  // to 50, and the 16 ms slot takes the 12 ms point, so the 8 ms point is dropped. Pressure 100
  // scales by 511/1023 to 50.
  model_.Rescale(1000, 500, 512, 125, false);
  EXPECT_EQ(points_of(model_), (std::vector<Point>{{0, 0, 0, 0}, {50, 50, 50, 8}, {150, 150, 50, 16}}));
  EXPECT_EQ(model_.m_dSampleRate, 125);
  EXPECT_EQ(model_.m_dSensorWidth, 1000);
  EXPECT_EQ(model_.m_dSensorHeight, 500);
  // Resolution scales with the sensor size: 1000 dpi × 1000/2000 gives 500.
  EXPECT_EQ(model_.m_dSensorXResolution, 500);
  EXPECT_EQ(model_.m_dSensorYResolution, 500);
  // The maximum pressure is one less than the 512 requested levels.
  EXPECT_EQ(model_.m_dMaxPressure, 511);
}

TEST_F(SigDataRescale, PenUpCarriesAcrossDroppedPoints) {
  // The pen lifts at 6 ms, a point that shares its slot with the one at 4 ms and is dropped;
  // the next retained point must still begin a new stroke.
  lend({{0, 0, 5, 0}, {1, 1, 5, 4}, {2, 2, 0, 6}, {3, 3, 7, 16}, {4, 4, 7, 24}});
  model_.Rescale(2000, 1000, 1024, 125, false);
  // The 16 ms point follows the dropped pen-up at 6 ms, so its pressure of 7 becomes 0.
  EXPECT_EQ(points_of(model_), (std::vector<Point>{{0, 0, 0, 0}, {1, 1, 5, 8}, {3, 3, 0, 16}, {4, 4, 7, 24}}));
}

TEST_F(SigDataRescale, RemovingTimeNumbersThePoints) {
  lend({{0, 0, 5, 0}, {1, 1, 5, 4}, {2, 2, 5, 8}, {3, 3, 5, 12}});
  model_.Rescale(2000, 1000, 1024, 125, true);
  std::vector<int32_t> times;
  for (const auto& p : points_of(model_)) times.push_back(p.t);
  // Three slots are kept (0, 8 and 16 ms, taking the points at 0, 4 and 12 ms), and with the flag
  // set their times become 0, 1 and 2.
  EXPECT_EQ(times, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(SigDataRescale, PointsJustAfterTheirSlotsLeaveNoPoints) {
  lend({{0, 0, 5, 1}, {1, 1, 5, 2}, {2, 2, 5, 3}});
  model_.m_dSampleRate = 1000;
  // With 10 ms slots, the points at 1 to 3 ms come after the 0 ms slot and no later slot takes
  // them, so the result is empty. The rate and pressure fields are still updated, and 2 levels
  // give a maximum of 1.
  model_.Rescale(1000, 1000, 2, 100, false);
  EXPECT_FALSE(model_.HasPoints());
  EXPECT_EQ(model_.m_dSampleRate, 100);
  EXPECT_EQ(model_.m_dMaxPressure, 1);
}

TEST_F(SigDataRescale, ValidationInOrderChangesNothing) {
  lend({{10, 10, 5, 0}});
  const struct {
    int32_t x, y, p, rate;
    HRESULT hr;
    const wchar_t* name;
  } cases[] = {
      {0, 0, 0, 0, E_INVALIDARG, L"nXResolution"},        {2001, 1000, 1024, 250, E_INVALIDARG, L"nXResolution"},
      {2000, 0, 0, 0, E_INVALIDARG, L"nYResolution"},     {2000, 1001, 1024, 250, E_INVALIDARG, L"nYResolution"},
      {2000, 1000, 1, 0, E_INVALIDARG, L"nPressureResolution"},
      {2000, 1000, 1025, 250, E_INVALIDARG, L"nPressureResolution"},
      {2000, 1000, 1024, 0, E_INVALIDARG, L"SampleRate"}, {2000, 1000, 1024, 251, E_INVALIDARG, L"SampleRate"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(throws_vt_error([&] { model_.Rescale(c.x, c.y, c.p, c.rate, false); }, c.hr, c.name)) << c.name;
  }
  EXPECT_EQ(model_.m_dSensorWidth, 2000);
  EXPECT_EQ(model_.m_dSampleRate, 250);
  // After all the refusals the model still borrows the same array.
  EXPECT_EQ(model_.Points().data(), points_.data());

  // Lending no points makes even valid arguments fail with VTSIG_NO_POINTS.
  model_.BorrowPoints(nullptr, 0);
  EXPECT_TRUE(throws_vt_error([&] { model_.Rescale(2000, 1000, 1024, 250, false); }, VTSIG_NO_POINTS));
}
