// Where a circle sticks out of two others. Wide circles a pixel apart overlap almost wholly: of
// one that lies between two drawn in full, only what lies outside both can add ink, and that is
// two small pieces at the sides of the stroke (or more at a turn). Finding their rows lets such
// a circle be drawn in those rows alone, with exactly the pixels it would ink drawn in full.
#ifndef VTPAD_SIGUTILS_IMAGE_ROWS_BEYOND_H
#define VTPAD_SIGUTILS_IMAGE_ROWS_BEYOND_H

#include <cstdint>

#include "circle_fill.h"

struct RowsBeyond {
  bool bAll = false;   // no rows could be ruled out
  int nRanges = 0;     // else the rows of ranges[0 .. nRanges - 1] (inclusive, possibly overlapping)
  imaging::detail::row_range ranges[2];
};

// The rows of pixel centres (row y has its centres at y + 0.5) in which a pixel whose centre
// lies within circle c, and in a column 0 to nWidth - 1, may lie within neither a nor b, with
// a margin well beyond what rounding can do to any of them. Every row when c's centre does not
// lie inside both.
RowsBeyond RowsBeyondBoth(const imaging::painted_circle& c, const imaging::painted_circle& a,
                          const imaging::painted_circle& b, int64_t nWidth) noexcept;

#endif
