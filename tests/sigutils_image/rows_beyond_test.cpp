#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "circle_fill.h"
#include "image/rows_beyond.h"

namespace {

using imaging::detail::chord_row;
using imaging::painted_circle;

bool InRanges(const RowsBeyond& rows, int64_t y) {
  for (int i = 0; i < rows.nRanges; ++i)
    if (y >= rows.ranges[i].first && y <= rows.ranges[i].last) return true;
  return false;
}

constexpr int64_t kWidth = int64_t{1} << 20;

// The pixels (of a row) that c inks and neither a nor b does.
int64_t PixelsBeyond(const painted_circle& c, const painted_circle& a, const painted_circle& b, int64_t y,
                     int64_t width = kWidth) {
  const auto span = chord_row(c.cx, c.cy, c.diameter / 2, y, width, false);
  const auto spanA = chord_row(a.cx, a.cy, a.diameter / 2, y, width, false);
  const auto spanB = chord_row(b.cx, b.cy, b.diameter / 2, y, width, false);
  int64_t n = 0;
  for (int64_t x = span.x0; x <= span.x1; ++x)
    n += !(x >= spanA.x0 && x <= spanA.x1) && !(x >= spanB.x0 && x <= spanB.x1);
  return n;
}

// Circles of a stroke: c a little way after a and b a little way after c, along a line, a curve
// or a sharp turn, with widths that stay or change; and some that lie near the same spot; on a
// wide image and on one a few pixels wide. Outside the rows given, c inks nothing that a and b
// leave out; and the rows are few for a straight stroke.
TEST(SigImageRowsBeyond, OutsideTheRowsACircleAddsNoPixel) {
  std::mt19937 random(104);
  std::uniform_real_distribution<double> unit(0, 1);
  int64_t nRows = 0, nCircles = 0;
  for (int n = 0; n < 6000; ++n) {
    const int kind = n % 4;
    const bool bNarrow = n >= 4000;
    const int64_t width = bNarrow ? 9 : kWidth;
    const double d = 16 + 600 * unit(random) * unit(random);
    const double reach = std::min(4 * std::sqrt(d), 0.45 * d);
    const double heading = 2 * std::numbers::pi * unit(random);
    const double turn = kind == 0 ? 0 : kind == 1 ? 0.3 * (unit(random) - 0.5) : std::numbers::pi * unit(random);
    const double toC = reach * unit(random), toB = reach * unit(random);
    const double ax = bNarrow ? 4.5 + d * (unit(random) - 0.5) : 5000.25 + 0.5 * unit(random);
    const painted_circle a{ax, 5000.5 * unit(random) + 3000, d};
    const painted_circle c{a.cx + toC * std::cos(heading), a.cy + toC * std::sin(heading),
                           kind == 3 ? d * (0.9 + 0.2 * unit(random)) : d};
    const painted_circle b{c.cx + toB * std::cos(heading + turn), c.cy + toB * std::sin(heading + turn),
                           kind == 3 ? d * (0.9 + 0.2 * unit(random)) : d};
    const RowsBeyond rows = RowsBeyondBoth(c, a, b, width);
    SCOPED_TRACE(testing::Message() << "case " << n << ": c " << c.cx << "," << c.cy << " d " << c.diameter);
    if (rows.bAll) continue;
    const int64_t y0 = static_cast<int64_t>(std::floor(c.cy - c.diameter / 2)) - 1;
    const int64_t y1 = static_cast<int64_t>(std::floor(c.cy + c.diameter / 2)) + 1;
    for (int64_t y = y0; y <= y1; ++y)
      if (!InRanges(rows, y)) {
        ASSERT_EQ(PixelsBeyond(c, a, b, y, width), 0) << "row " << y;
      }
    if (kind == 0 && !bNarrow) {
      for (int i = 0; i < rows.nRanges; ++i) nRows += rows.ranges[i].last - rows.ranges[i].first + 1;
      ++nCircles;
    }
  }
  EXPECT_LT(nRows, nCircles * 40);  // of rows in the hundreds
  // A circle that lies within one of the two, or as the other does, adds nothing at all.
  const painted_circle a{100, 100, 60}, b{110, 100, 60};
  EXPECT_EQ(RowsBeyondBoth({101, 100, 40}, a, b, kWidth).nRanges, 0);
  EXPECT_FALSE(RowsBeyondBoth({101, 100, 40}, a, b, kWidth).bAll);
  // One whose centre lies outside either cannot be reckoned this way.
  EXPECT_TRUE(RowsBeyondBoth({150, 100, 60}, a, b, kWidth).bAll);
}

}  // namespace
