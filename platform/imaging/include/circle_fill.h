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

// The rows of an aliased circle clipped to a width x height area: span(y, x0, x1) with
// x0 <= x1 for the pixels whose centres lie inside, then once more for the pixel under the centre.
template <typename SpanFunction>
void aliased_circle_spans(double cx, double cy, double diameter, int64_t width, int64_t height, SpanFunction&& span) {
  const double r = diameter / 2;
  if (!detail::circle_touches(cx, cy, r, width, height)) return;
  const int64_t y0 = std::max<int64_t>(0, detail::floor_to_int(cy - r));
  const int64_t y1 = std::min<int64_t>(height - 1, detail::floor_to_int(cy + r));
  for (int64_t y = y0; y <= y1; ++y) {
    const double dy = static_cast<double>(y) + 0.5 - cy;
    const double half = r * r - dy * dy;
    if (half < 0) continue;
    const double h = std::sqrt(half);
    // Pixel x is inside when its centre x + 0.5 lies within cx +- h.
    const int64_t x0 = std::max<int64_t>(0, detail::ceil_to_int(cx - h - 0.5));
    const int64_t x1 = std::min<int64_t>(width - 1, detail::floor_to_int(cx + h - 0.5));
    if (x0 <= x1) span(y, x0, x1);
  }
  const int64_t px = detail::floor_to_int(cx), py = detail::floor_to_int(cy);
  if (px >= 0 && py >= 0 && px < width && py < height) span(py, px, px);
}

// Fills the circle of the diameter around (cx, cy) (pixel (x, y) spans x..x+1, y..y+1) with the
// opaque colour 0x00RRGGBB. Parts outside the bitmap are dropped; a circle at a non-finite
// position or with a non-finite or non-positive diameter draws nothing.
void fill_circle(HBITMAP target, double cx, double cy, double diameter, uint32_t rgb, bool antialias) noexcept;

}  // namespace imaging
