#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "circle_fill.h"

namespace {

// Rows reckoned in blocks, two at a time, must hold exactly the pixels that the row-by-row
// reckoning gives, whatever the clipping: circles half outside, far outside, smaller than a
// pixel, wider than the row, on pixel edges and centres, and blocks of odd length.
TEST(ImagingCircleRows, BlocksOfRowsMatchRowByRow) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> position(-80, 300), radius(0.01, 200), fraction(0, 1);
  struct circle {
    double cx, cy, r;
  };
  std::vector<circle> circles = {{10, 10, 0.5}, {10.5, 10.5, 3}, {0, 0, 1}, {99.5, 5.5, 2.5}, {-1e6, 20, 1e6 + 3},
                                 {50, 50, 1e7}, {3.25, 7.75, 0.2}};
  for (int i = 0; i < 400; ++i) {
    const double cx = i % 3 == 0 ? std::floor(position(random)) + 0.5 : position(random);
    const double cy = i % 5 == 0 ? std::floor(position(random)) : position(random);
    circles.push_back({cx, cy, i % 7 == 0 ? std::floor(radius(random)) + 0.5 * (i % 2) : radius(random) * fraction(random)});
  }
  for (const int64_t width : {1, 2, 37, 200}) {
    for (const circle& c : circles) {
      const int64_t first = static_cast<int64_t>(std::max(0.0, std::floor(c.cy - c.r) - 1));
      for (const int n : {1, 7, imaging::detail::row_spans::max_rows}) {
        imaging::detail::row_spans aliased, covered;
        aliased.compute(c.cx, c.cy, c.r, first, n, width, false);
        covered.compute(c.cx, c.cy, c.r - 0.5, first, n, width, true);
        for (int k = 0; k < n; ++k) {
          SCOPED_TRACE(testing::Message() << "circle " << c.cx << ", " << c.cy << ", " << c.r << " row " << first + k
                                          << " width " << width);
          const auto expectSame = [](int32_t x0, int32_t x1, const imaging::detail::row_span& row) {
            if (row.x0 > row.x1) {
              EXPECT_GT(x0, x1);
            } else {
              EXPECT_EQ(x0, row.x0);
              EXPECT_EQ(x1, row.x1);
            }
          };
          expectSame(aliased.x0[k], aliased.x1[k], imaging::detail::aliased_row(c.cx, c.cy, c.r, first + k, width));
          expectSame(covered.x0[k], covered.x1[k], imaging::detail::covered_row(c.cx, c.cy, c.r, first + k, width));
        }
      }
    }
  }
}

}  // namespace
