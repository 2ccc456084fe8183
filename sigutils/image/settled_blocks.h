// Tells cheaply, block by block, that a circle leaves alone every pixel it reaches in a block of
// rows because they are settled, so that the block's chords need not be reckoned. Three tests:
// the circle's widest extent settled in every row of the block; the chord of its widest row in
// the block settled in every row; each row's pixels within the run of settled pixels kept for
// the row (no square root). A circle lying on settled ink passes the first in every block, and
// one that meets open pixels in a block mostly meets them in the next: once the first test
// fails, it is left out for the circle's further blocks in the band.
#ifndef VTPAD_SIGUTILS_IMAGE_SETTLED_BLOCKS_H
#define VTPAD_SIGUTILS_IMAGE_SETTLED_BLOCKS_H

#include <algorithm>
#include <cstdint>

#include "circle_fill.h"
#include "image/reach_bound.h"
#include "image/settled_pixels.h"

class CSettledBlocks {
 public:
  // A circle around (cx, cy) reaching pixel centres up to reach from it, over a band of rows
  // from bandFirst (a multiple of CSettledPixels::kBlockRows) whose settled pixels are given.
  CSettledBlocks(const CSettledPixels& settled, int64_t bandFirst, double cx, double cy, double reach,
                 int64_t width) noexcept;

  // Whether the circle's pixels on rows first .. first + n - 1, all of one block, are settled.
  // False may still mean they are.
  bool Hold(int64_t first, int n) noexcept;

 private:
  bool ChordSettled(int64_t block, int64_t first, int n) const noexcept;

  const CSettledPixels& m_settled;
  int64_t m_bandFirst;
  double m_cx, m_cy, m_reach;
  int64_t m_width;
  imaging::detail::row_span m_across;  // the columns the circle reaches on any row
  CReachBound m_bound;
  bool m_bTryAcross;
};

inline CSettledBlocks::CSettledBlocks(const CSettledPixels& settled, int64_t bandFirst, double cx, double cy,
                                      double reach, int64_t width) noexcept
    : m_settled(settled),
      m_bandFirst(bandFirst),
      m_cx(cx),
      m_cy(cy),
      m_reach(reach),
      m_width(width),
      // No row reaches further than the circle's widest.
      m_across{std::max<int64_t>(0, imaging::detail::ceil_to_int(cx - reach - 0.5)),
               std::min<int64_t>(width - 1, imaging::detail::floor_to_int(cx + reach - 0.5))},
      m_bound(cx, cy, reach, width),
      m_bTryAcross(m_across.x0 <= m_across.x1) {}

inline bool CSettledBlocks::Hold(int64_t first, int n) noexcept {
  const int64_t block = (first - m_bandFirst) / CSettledPixels::kBlockRows;
  if (m_bTryAcross) {
    if (m_settled.BlockSettled(block, m_across.x0, m_across.x1)) return true;
    m_bTryAcross = false;
  }
  return ChordSettled(block, first, n) || m_bound.RowsWithin(first, n, m_settled.KnownRuns(first - m_bandFirst));
}

// The widest row of the block holds the others' pixels too.
inline bool CSettledBlocks::ChordSettled(int64_t block, int64_t first, int n) const noexcept {
  const int64_t widest = std::clamp(imaging::detail::floor_to_int(m_cy), first, first + n - 1);
  const imaging::detail::row_span span = imaging::detail::chord_row(m_cx, m_cy, m_reach, widest, m_width, false);
  return span.x0 > span.x1 || m_settled.BlockSettled(block, span.x0, span.x1);
}

#endif
