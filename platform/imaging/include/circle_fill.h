// Filled circles stamped straight into an opaque bitmap, thousands at a time: the pen of the
// signature renderer. Anti-aliased circles blend their edge by covered area (estimated from the
// distance of each pixel's centre to the rim); aliased circles fill the pixels whose centres lie
// inside, and always the pixel under the centre, so that no stamp is lost however small.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bitmap_handle.h"

namespace imaging {

namespace detail {

// floor and ceil for values well inside the 64-bit range, without a library call per pixel row.
inline int64_t floor_to_int(double v) {
  const auto i = static_cast<int64_t>(v);
  return i - (v < static_cast<double>(i));
}

inline int64_t ceil_to_int(double v) {
  const auto i = static_cast<int64_t>(v);
  return i + (v > static_cast<double>(i));
}

// True when the circle is finite and touches the width x height area at all.
inline bool circle_touches(double cx, double cy, double r, int64_t width, int64_t height) {
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !(r > 0) || r > 1e9) return false;
  return !(cx + r + 1 < 0 || cy + r + 1 < 0 || cx - r - 1 > static_cast<double>(width) ||
           cy - r - 1 > static_cast<double>(height));
}

}  // namespace detail

// The circle to be filled next on the same bitmap, opaque: the pixels it holds wholly will be
// painted over whatever is under them, so the circle before it may leave them out. Big circles
// drawn a pixel apart then cost what shows of each, not their areas.
struct painted_circle {
  double cx = 0, cy = 0, diameter = 0;
};

namespace detail {

struct row_span {
  int64_t x0 = 1, x1 = 0;  // inclusive; empty when x0 > x1
};

// The pixels of row y whose centres lie within the radius of the centre (strictly within it,
// with strict), clipped to the width.
inline row_span chord_row(double cx, double cy, double radius, int64_t y, int64_t width, bool strict) {
  const double dy = static_cast<double>(y) + 0.5 - cy;
  const double squared = radius * radius - dy * dy;
  if (strict ? squared <= 0 : squared < 0) return {};
  const double h = std::sqrt(squared);
  // Pixel x is inside when its centre x + 0.5 lies within cx +- h.
  return {std::max<int64_t>(0, ceil_to_int(cx - h - 0.5)), std::min<int64_t>(width - 1, floor_to_int(cx + h - 0.5))};
}

// chord_row with an empty chord's ends kept within -1 .. width, as row_spans holds them.
inline row_span clamped_chord_row(double cx, double cy, double radius, int64_t y, int64_t width, bool strict) {
  const row_span row = chord_row(cx, cy, radius, y, width, strict);
  return {std::min<int64_t>(width, row.x0), std::max<int64_t>(-1, row.x1)};
}

// The pixels of row y whose centres lie inside the circle, clipped to the width.
inline row_span aliased_row(double cx, double cy, double r, int64_t y, int64_t width) {
  return chord_row(cx, cy, r, y, width, false);
}

// The pixels of row y that an anti-aliased circle covers whole (nearer to the centre than r - 0.5).
inline row_span covered_row(double cx, double cy, double r, int64_t y, int64_t width) {
  const double inner = r - 0.5;
  if (!(inner > 0)) return {};
  return chord_row(cx, cy, inner, y, width, true);
}

// Rows of the circle (first to last, empty when first > last) whose chords hold every pixel
// centre of a row of the width, with a pixel to spare against rounding: aliased_row (or
// covered_row, given radius r - 0.5) gives the whole row for each. A circle far taller than a
// narrow image is then a band of whole rows and a few rows at each end, not a row-by-row search.
struct row_range {
  int64_t first = 1, last = 0;
};

inline row_range whole_rows(double cx, double cy, double radius, int64_t width) {
  const double reach = std::max(cx - 0.5, static_cast<double>(width) - 0.5 - cx) + 1;
  if (!(radius > reach) || !std::isfinite(radius) || !std::isfinite(cy)) return {};
  const double d = std::sqrt((radius - reach) * (radius + reach));
  return {ceil_to_int(cy - d - 0.5), floor_to_int(cy + d - 0.5)};
}

// The rows y0 .. y1 of a circle, those within `whole` (as whole_rows gives them) through
// whole(first, last) and the others, above and below them, through one_by_one(first, last).
template <typename WholeFunction, typename OneByOneFunction>
void split_at_whole_rows(row_range whole, int64_t y0, int64_t y1, WholeFunction&& whole_rows_of,
                         OneByOneFunction&& one_by_one) {
  whole = {std::max(whole.first, y0), std::min(whole.last, y1)};
  if (whole.first > whole.last) {
    one_by_one(y0, y1);
    return;
  }
  one_by_one(y0, whole.first - 1);
  whole_rows_of(whole.first, whole.last);
  one_by_one(whole.last + 1, y1);
}

// The rows first .. first + n - 1 (n at most max_rows) of a circle clipped to a width: row
// first + k holds the pixels x0[k] .. x1[k] (none when x0[k] > x1[k]) that chord_row gives. A wide pen spends its time on rows, so they go two at a
// time where the processor takes square roots in pairs; both ways give the same pixels.
struct row_spans {
  static constexpr int max_rows = 64;
  int32_t x0[max_rows], x1[max_rows];

  void compute(double cx, double cy, double radius, int64_t first, int n, int64_t width, bool strict) noexcept;
};

// The next circle when it touches the width x height area at all, else nullptr: checked once
// per circle rather than once per row.
inline const painted_circle* touching(const painted_circle* painted, int64_t width, int64_t height) {
  return painted != nullptr && circle_touches(painted->cx, painted->cy, painted->diameter / 2, width, height) ? painted
                                                                                                              : nullptr;
}

// What the next circle (as touching gives it) holds wholly in row y, and so writes without
// reading: nothing without one.
inline row_span held_row(const painted_circle* painted, bool antialias, int64_t y, int64_t width) {
  if (painted == nullptr) return {};
  const double r = painted->diameter / 2;
  return antialias ? covered_row(painted->cx, painted->cy, r, y, width)
                   : aliased_row(painted->cx, painted->cy, r, y, width);
}

// The share of pixel (x, y) that an anti-aliased circle covers, as 0 (none) to 256 (whole),
// from the distance of the pixel's centre to the rim; dx, dy are the centre's offsets from the
// circle's centre.
inline uint32_t coverage_alpha(double r, double dx, double dy) {
  const double coverage = std::clamp(r + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
  return static_cast<uint32_t>(coverage * 256 + 0.5);
}

// The opaque colour 0xFFRRGGBB laid over a pixel by a share of 1 to 255 (of 256). A pixel of the
// colour keeps it, whatever the share.
inline uint32_t blend(uint32_t under, uint32_t colour, uint32_t coverage) {
  const uint32_t rb = ((colour & 0xFF00FFu) * coverage + (under & 0xFF00FFu) * (256 - coverage)) >> 8;
  const uint32_t g = ((colour & 0x00FF00u) * coverage + (under & 0x00FF00u) * (256 - coverage)) >> 8;
  return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

// Pixels first .. last - 1 set to the colour, four at a store where the processor can: the
// inside of a wide pen is most of what it writes.
void fill_pixels(uint32_t* first, uint32_t* last, uint32_t argb);

// Calls part(a, b) for the pieces of x0..x1 outside the held span.
template <typename PartFunction>
void outside_held(int64_t x0, int64_t x1, const row_span& held, PartFunction&& part) {
  if (x0 > x1) return;
  if (held.x0 > held.x1 || held.x1 < x0 || held.x0 > x1) {
    part(x0, x1);
    return;
  }
  if (x0 < held.x0) part(x0, held.x0 - 1);
  if (held.x1 < x1) part(held.x1 + 1, x1);
}

}  // namespace detail

// The rows of an aliased circle clipped to a width x height area: span(y, x0, x1) with
// x0 <= x1 for the pixels whose centres lie inside, then once more for the pixel under the centre.
// Pixels that the next circle holds are left out.
template <typename SpanFunction>
void aliased_circle_spans(double cx, double cy, double diameter, int64_t width, int64_t height, SpanFunction&& span,
                          const painted_circle* painted = nullptr) {
  const double r = diameter / 2;
  if (!detail::circle_touches(cx, cy, r, width, height)) return;
  const int64_t y0 = std::max<int64_t>(0, detail::floor_to_int(cy - r));
  const int64_t y1 = std::min<int64_t>(height - 1, detail::floor_to_int(cy + r));
  const painted_circle* next = detail::touching(painted, width, height);
  for (int64_t y = y0; y <= y1; ++y) {
    const detail::row_span row = detail::aliased_row(cx, cy, r, y, width);
    detail::outside_held(row.x0, row.x1, detail::held_row(next, false, y, width),
                         [&](int64_t a, int64_t b) { span(y, a, b); });
  }
  const int64_t px = detail::floor_to_int(cx), py = detail::floor_to_int(cy);
  if (px >= 0 && py >= 0 && px < width && py < height) span(py, px, px);
}

// Fills the circle of the diameter around (cx, cy) (pixel (x, y) spans x..x+1, y..y+1) with the
// opaque colour 0x00RRGGBB. Parts outside the bitmap are dropped; a circle at a non-finite
// position or with a non-finite or non-positive diameter draws nothing. With the next circle
// (see above; same anti-aliasing) the pixels it holds wholly are not touched. Anti-aliased, inked
// is the circle filled just before on the bitmap, in the same colour with the same call and
// nothing drawn since, given by a caller that knows it: the rows it filled whole (all it covers
// whole but those it left to this circle) are known to have the colour.
void fill_circle(HBITMAP target, double cx, double cy, double diameter, uint32_t rgb, bool antialias,
                 const painted_circle* painted = nullptr, const painted_circle* inked = nullptr) noexcept;

}  // namespace imaging
