// Whether the pixels of rows that a circle reaches lie within given runs of pixels, told
// without a square root: the pixels just outside a run lie beyond the reach by a margin far
// above what rounding moves a chord's ends by, so the answer holds for every chord that
// row_spans or chord_row give, strict or not. False may still mean they do. Most rows of a wide
// pen lie within what the circles before it settled, and so cost a few products each.
#ifndef VTPAD_SIGUTILS_IMAGE_REACH_BOUND_H
#define VTPAD_SIGUTILS_IMAGE_REACH_BOUND_H

#include <cstdint>

#include "image/settled_pixels.h"

class CReachBound {
 public:
  // A circle around (cx, cy) that reaches pixel centres up to reach from it, on rows of the width.
  CReachBound(double cx, double cy, double reach, int64_t width) noexcept;

  // Whether row y's pixels within the reach lie within a..b (none when a > b).
  bool Within(int64_t y, int64_t a, int64_t b) const noexcept;
  // Whether those of each row first + k (k below n) lie within runs[k].
  bool RowsWithin(int64_t first, int n, const CSettledPixels::Run* runs) const noexcept;

 private:
  double m_cx, m_cy, m_reach2, m_margin;
  int64_t m_width;
};

#endif
