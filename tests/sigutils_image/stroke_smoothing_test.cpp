/*
 * Tests the FFT routine and the stroke smoother: how the transform scales its result, how the
 * smoothing window grows with sample rate, and how long strokes lose high-frequency pressure. They
 * also check that positions are averaged while the stroke end's pressure tapers, and that bad
 * arguments are refused. Errors are checked through ExpectVTError, which requires a CVTError with
 * a given HRESULT and parameter name. Line builds the straight-line strokes most cases start from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/vt_error.h"
#include "image/fft.h"
#include "image/signature_drawing.h"
#include "image/stroke_smoothing.h"

namespace {

// Passes only when f throws CVTError carrying both hr and name; returning normally is a failure,
// and any other exception type is not caught here and escapes to the test.
template <typename F>
void ExpectVTError(F&& f, HRESULT hr, const std::wstring& name) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const CVTError& e) {
    EXPECT_EQ(e.GetHResult(), hr);
    EXPECT_EQ(e.GetParameterName(), name);
  }
}

// n points on the line y = x/2, ten units apart in x, with the given pressure and a time equal to
// the index.
std::vector<SignaturePoint> Line(int n, double pressure) {
  std::vector<SignaturePoint> points;
  for (int i = 0; i < n; ++i) points.push_back({10.0 * i, 5.0 * i, pressure, i, 0});
  return points;
}

TEST(SigImageFft, ForwardOfImpulseIsFlatAndRoundTripRestores) {
  std::vector<double> re{1, 0, 0, 0, 0, 0, 0, 0}, im(8, 0);
  // The third argument is log2 of the length, so 3 means 8 points; -1 runs the forward transform,
  // and an impulse must give all ones.
  FFT(re.data(), im.data(), 3, -1);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(re[i], 1, 1e-12);
    EXPECT_NEAR(im[i], 0, 1e-12);
  }
  std::vector<double> values{3, -1, 4, 1, -5, 9, 2, 6}, re2 = values, im2(8, 0);
  FFT(re2.data(), im2.data(), 3, -1);
  EXPECT_NEAR(re2[0], 19, 1e-12);  // the sum, unscaled
  // The forward pass is unscaled, so the inverse must divide by 8 for the values to come back.
  FFT(re2.data(), im2.data(), 3, 1);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(re2[i], values[i], 1e-12);
  ExpectVTError([&] { FFT(nullptr, im.data(), 3, 1); }, E_POINTER, L"pdReal");
  ExpectVTError([&] { FFT(re.data(), nullptr, 3, 1); }, E_POINTER, L"pdImaginary");
  ExpectVTError([&] { FFT(re.data(), im.data(), 0, 1); }, E_INVALIDARG, L"nLogPoints");
}

TEST(SigImageSmoothing, WindowFollowsSampleRate) {
  // Each expected window agrees with the rate divided by 60 and truncated, e.g. 250 / 60 = 4.17
  // gives 4 and 30 / 60 gives 0.
  EXPECT_EQ(SmoothingWindow(250), 4);
  EXPECT_EQ(SmoothingWindow(500), 8);
  EXPECT_EQ(SmoothingWindow(60), 1);
  EXPECT_EQ(SmoothingWindow(30), 0);
}

TEST(SigImageSmoothing, ShortStrokeKeepsPressuresWithoutAveraging) {
  auto points = Line(16, 0);
  for (int i = 0; i < 16; ++i) points[i].p = 100 + 37 * (i % 5);
  const auto before = points;
  // 16 points with a window of 1 count as short here: pressures and positions come back as they
  // went in.
  SmoothStroke(points.data(), 16, 1, 1000);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(points[i].p, before[i].p, 1e-9);
    EXPECT_EQ(points[i].x, before[i].x);
  }
}

TEST(SigImageSmoothing, LongStrokeLosesHighFrequencies) {
  auto points = Line(64, 0);
  for (int i = 0; i < 64; ++i) points[i].p = i % 2 ? 900 : 100;  // the highest frequency there is
  SmoothStroke(points.data(), 64, 0, 1000);
  // Alternating 100 and 900 averages to 500; the first and last eight points are not checked,
  // since the filter's edges need not settle.
  for (int i = 8; i < 56; ++i) EXPECT_NEAR(points[i].p, 500, 60) << i;
}

TEST(SigImageSmoothing, PressuresNotAboveZeroBecomeOne) {
  auto points = Line(3, 0);
  // All three pressures start at 0 and each comes back as exactly 1.
  SmoothStroke(points.data(), 3, 0, 1000);
  for (const auto& p : points) EXPECT_EQ(p.p, 1);
}

TEST(SigImageSmoothing, AveragingKeepsAStraightLineAndTapersTheEnd) {
  struct row {
    double rate;
    int applications;  // how often f is raised to 1.25 per point
  };
  // Lower rates taper harder: at 1000 the factor is raised to 1.25 once per point, at 400 twice,
  // at 200 four times.
  for (const row r : {row{1000, 1}, row{400, 2}, row{200, 4}}) {
    SCOPED_TRACE(r.rate);
    auto points = Line(8, 100);
    SmoothStroke(points.data(), 8, 2, r.rate);
    for (const auto& p : points) EXPECT_NEAR(p.y, p.x / 2, 1e-9);  // still on the line
    double f = 0.9;
    for (int k = 0; k < 8; ++k) {
      // Only the last three of eight points are tapered; at 1000 that gives 90, then 100 *
      // 0.9^1.25 ≈ 87.7, then 100 * 0.9^1.5625.
      const double expected = k >= 5 ? 100 * f : 100;
      EXPECT_NEAR(points[k].p, expected, 1e-6) << k;
      if (k >= 5)
        for (int a = 0; a < r.applications; ++a) f = std::pow(f, 1.25);
    }
  }
}

TEST(SigImageSmoothing, MovingAverageReplacesPositions) {
  // A step in x: the averaging pulls the points after the step back towards it.
  std::vector<SignaturePoint> points;
  for (int i = 0; i < 10; ++i) points.push_back({i < 5 ? 0.0 : 100.0, 0, 100, i, 0});
  SmoothStroke(points.data(), 10, 4, 1000);
  // The first point has nothing before it to pull it, so it stays 0.
  EXPECT_EQ(points[0].x, 0);
  EXPECT_GT(points[6].x, 0);
  EXPECT_LT(points[6].x, 100);
  // Averaging a step must never make x go backwards between neighbours.
  for (int i = 1; i < 9; ++i) EXPECT_LE(points[i - 1].x, points[i].x + 1e-9);
}

TEST(SigImageSmoothing, ArgumentsAreChecked) {
  auto points = Line(4, 10);
  // A zero sample rate is reported as VTSIG_PROPERTY_NOT_POSITIVE; a negative window is invalid,
  // while a window of 0 was accepted above.
  ExpectVTError([&] { SmoothStroke(points.data(), 4, 2, 0); }, VTSIG_PROPERTY_NOT_POSITIVE, L"SampleRate");
  ExpectVTError([&] { SmoothStroke(nullptr, 4, 2, 100); }, E_POINTER, L"pSigPnt");
  ExpectVTError([&] { SmoothStroke(points.data(), 0, 2, 100); }, E_INVALIDARG, L"nPoints");
  ExpectVTError([&] { SmoothStroke(points.data(), 4, -1, 100); }, E_INVALIDARG, L"nSmoothPoints");
}

}  // namespace
