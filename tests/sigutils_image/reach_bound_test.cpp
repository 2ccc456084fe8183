#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "circle_fill.h"
#include "image/reach_bound.h"

namespace {

using imaging::detail::row_span;
using imaging::detail::row_spans;

constexpr int64_t kWidth = 20000;

// The chords a circle's row may be painted by: the batch of rows, strict and not, and one row.
std::vector<row_span> ChordsOfRow(double cx, double cy, double reach, int64_t y) {
  std::vector<row_span> chords;
  for (const bool strict : {false, true}) {
    row_spans spans;
    spans.compute(cx, cy, reach, y, 1, kWidth, strict);
    chords.push_back({spans.x0[0], spans.x1[0]});
    chords.push_back(imaging::detail::chord_row(cx, cy, reach, y, kWidth, strict));
  }
  return chords;
}

bool Contains(CSettledPixels::Run run, row_span chord) {
  return chord.x0 > chord.x1 || (chord.x0 >= run.x0 && chord.x1 <= run.x1);
}

// Both ways of asking: one row, and the row in a batch beside one that holds.
bool Within(const CReachBound& bound, int64_t y, CSettledPixels::Run run) {
  const bool bOne = bound.Within(y, run.x0, run.x1);
  const CSettledPixels::Run pair[2] = {run, {0, static_cast<int32_t>(kWidth - 1)}};
  EXPECT_EQ(bOne, bound.RowsWithin(y, 2, pair)) << "row " << y;
  return bOne;
}

// A pixel centre exactly on the reach, on either side and at any distance from the origin: a run
// that leaves that pixel out does not hold the chord (the non-strict chord takes the pixel), and
// one a pixel wider does.
TEST(SigImageReachBound, APixelCentreOnTheReachIsNeverLeftOut) {
  struct triple {
    int dx, dy, reach;
  };
  for (const triple t : {triple{10, 0, 10}, {4, 3, 5}, {12, 5, 13}, {21, 20, 29}, {0, 7, 7}}) {
    for (const double origin : {100.0, 4096.0, 16384.0}) {
      for (const int side : {-1, 1}) {
        const int64_t y = 50, rim = static_cast<int64_t>(origin) + side * t.dx;
        const double cx = origin + 0.5, cy = static_cast<double>(y) + 0.5 - t.dy;
        const CReachBound bound(cx, cy, t.reach, kWidth);
        const int64_t far = static_cast<int64_t>(origin) - side * (t.reach + 3);
        const CSettledPixels::Run without = side < 0 ? CSettledPixels::Run{static_cast<int32_t>(rim + 1), static_cast<int32_t>(far)}
                                                     : CSettledPixels::Run{static_cast<int32_t>(far), static_cast<int32_t>(rim - 1)};
        const CSettledPixels::Run wider = side < 0 ? CSettledPixels::Run{static_cast<int32_t>(rim - 1), without.x1}
                                                   : CSettledPixels::Run{without.x0, static_cast<int32_t>(rim + 1)};
        EXPECT_FALSE(Within(bound, y, without)) << t.dx << "," << t.dy << " at " << origin << " side " << side;
        EXPECT_TRUE(Within(bound, y, wider)) << t.dx << "," << t.dy << " at " << origin << " side " << side;
      }
    }
  }
}

// Random circles, rows near their top and bottom where the chords' ends move fastest, and runs a
// pixel either side of each chord: whenever the bound says a run holds the row, every chord of
// the row lies within it; and it says so for most runs a pixel wider than the chords.
TEST(SigImageReachBound, WhatItHoldsEveryChordLiesWithin) {
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> centre(0, kWidth), radius(0.3, 6000), fraction(0, 1);
  int nWider = 0, nWiderHeld = 0;
  for (int i = 0; i < 20000; ++i) {
    const double cx = centre(random), cy = centre(random), reach = radius(random);
    const CReachBound bound(cx, cy, reach, kWidth);
    const double dy = (fraction(random) < 0.5 ? 1 - fraction(random) * fraction(random) * 0.01 : fraction(random)) * reach;
    const int64_t y = imaging::detail::floor_to_int(cy + (fraction(random) < 0.5 ? -dy : dy));
    const std::vector<row_span> chords = ChordsOfRow(cx, cy, reach, y);
    int64_t lo = kWidth, hi = -1;
    for (const row_span chord : chords)
      if (chord.x0 <= chord.x1) lo = std::min(lo, chord.x0), hi = std::max(hi, chord.x1);
    if (lo > hi) continue;
    for (const int da : {-1, 0, 1})
      for (const int db : {-1, 0, 1}) {
        const CSettledPixels::Run run{static_cast<int32_t>(std::max<int64_t>(0, lo + da)),
                                      static_cast<int32_t>(std::min<int64_t>(kWidth - 1, hi + db))};
        if (!Within(bound, y, run)) continue;
        for (const row_span chord : chords)
          ASSERT_TRUE(Contains(run, chord)) << "circle " << cx << "," << cy << " reach " << reach << " row " << y;
      }
    const CSettledPixels::Run wider{static_cast<int32_t>(std::max<int64_t>(0, lo - 1)),
                                    static_cast<int32_t>(std::min<int64_t>(kWidth - 1, hi + 1))};
    ++nWider;
    nWiderHeld += Within(bound, y, wider);
  }
  EXPECT_GT(nWiderHeld, nWider * 9 / 10);
}

}  // namespace
