#include "circle_fill.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {
namespace {

using detail::ceil_to_int;
using detail::floor_to_int;

uint32_t blend(uint32_t under, uint32_t colour, uint32_t coverage /* 0..256 */) {
  const uint32_t rb = ((colour & 0xFF00FFu) * coverage + (under & 0xFF00FFu) * (256 - coverage)) >> 8;
  const uint32_t g = ((colour & 0x00FF00u) * coverage + (under & 0x00FF00u) * (256 - coverage)) >> 8;
  return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

// The bitmap's size and pixels as plain locals: stores to pixels could otherwise alias the
// size fields and force the compiler to reload them for every pixel.
struct surface {
  uint32_t* pixels;
  int64_t width;
  int64_t height;
};

void fill_antialiased(const surface& target, double cx, double cy, double r, uint32_t argb,
                      const painted_circle* painted) {
  const double outer = r + 0.5;
  const int64_t y0 = std::max<int64_t>(0, floor_to_int((cy - outer)));
  const int64_t y1 = std::min<int64_t>(target.height - 1, floor_to_int((cy + outer)));
  const painted_circle* next = detail::touching(painted, target.width, target.height);
  detail::row_chords rim, whole, held;  // the circle's reach, what it covers whole, what the next covers whole
  for (int64_t first = y0; first <= y1; first += detail::row_chords::max_rows) {
    const int n = static_cast<int>(std::min<int64_t>(detail::row_chords::max_rows, y1 - first + 1));
    rim.compute(cx, cy, outer, first, n);
    if (r - 0.5 > 0) whole.compute(cx, cy, r - 0.5, first, n);
    if (next != nullptr && next->diameter / 2 - 0.5 > 0) held.compute(next->cx, next->cy, next->diameter / 2 - 0.5, first, n);
    for (int k = 0; k < n; ++k) {
      if (!(rim.h2[k] > 0)) continue;
      const int64_t y = first + k;
      uint32_t* row = target.pixels + y * target.width;
      const double dy = static_cast<double>(y) + 0.5 - cy;
      const detail::row_span reach = rim.span(k, target.width, true);
      const int64_t xo0 = reach.x0, xo1 = reach.x1;
      // Pixels nearer to the centre than r - 0.5 are covered whole; the rest get a share.
      detail::row_span inner = r - 0.5 > 0 ? whole.span(k, target.width, true) : detail::row_span{};
      inner.x0 = std::max(inner.x0, xo0);
      inner.x1 = std::min(inner.x1, xo1);
      if (inner.x0 > inner.x1) inner = {xo1 + 1, xo1};
      auto shade = [&](int64_t a, int64_t b) {
        for (int64_t x = a; x <= b; ++x) {
          // A pixel of the colour already keeps it, whatever its share: the rim of a circle that
          // lies on the ink of the one before costs no root.
          if (row[x] == argb) continue;
          const double dx = x + 0.5 - cx;
          const double coverage = std::clamp(r + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
          const auto alpha = static_cast<uint32_t>(coverage * 256 + 0.5);
          if (alpha != 0) row[x] = alpha >= 256 ? argb : blend(row[x], argb, alpha);
        }
      };
      auto fill = [&](int64_t a, int64_t b) { std::fill(row + a, row + b + 1, argb); };
      const detail::row_span kept =
          next != nullptr && next->diameter / 2 - 0.5 > 0 ? held.span(k, target.width, true) : detail::row_span{};
      detail::outside_held(xo0, std::min(inner.x0 - 1, xo1), kept, shade);
      detail::outside_held(inner.x0, inner.x1, kept, fill);
      detail::outside_held(std::max(inner.x1 + 1, xo0), xo1, kept, shade);
    }
  }
}

}  // namespace

namespace detail {

void row_chords::compute(double cx, double cy, double radius, int64_t first, int n) noexcept {
  const double r2 = radius * radius;
  int k = 0;
#if defined(__SSE2__)
  const __m128d vr2 = _mm_set1_pd(r2), centreX = _mm_set1_pd(cx), centreY = _mm_set1_pd(cy);
  const __m128d pixelHalf = _mm_set1_pd(0.5), zero = _mm_setzero_pd();
  for (; k + 1 < n; k += 2) {
    const __m128d y = _mm_set_pd(static_cast<double>(first + k + 1), static_cast<double>(first + k));
    const __m128d dy = _mm_sub_pd(_mm_add_pd(y, pixelHalf), centreY);
    const __m128d squared = _mm_sub_pd(vr2, _mm_mul_pd(dy, dy));
    const __m128d h = _mm_sqrt_pd(_mm_max_pd(squared, zero));
    _mm_storeu_pd(h2 + k, squared);
    _mm_storeu_pd(lo + k, _mm_sub_pd(_mm_sub_pd(centreX, h), pixelHalf));
    _mm_storeu_pd(hi + k, _mm_sub_pd(_mm_add_pd(centreX, h), pixelHalf));
  }
#endif
  for (; k < n; ++k) {
    const double dy = static_cast<double>(first + k) + 0.5 - cy;
    h2[k] = r2 - dy * dy;
    const double h = h2[k] > 0 ? std::sqrt(h2[k]) : 0;
    lo[k] = cx - h - 0.5;
    hi[k] = cx + h - 0.5;
  }
}

}  // namespace detail

void fill_circle(HBITMAP target, double cx, double cy, double diameter, uint32_t rgb, bool antialias,
                 const painted_circle* painted) noexcept {
  if (target == nullptr) return;
  const uint32_t argb = 0xFF000000u | (rgb & 0xFFFFFFu);
  const surface plain{target->argb.data(), target->width, target->height};
  if (!antialias) {
    aliased_circle_spans(
        cx, cy, diameter, plain.width, plain.height,
        [&](int64_t y, int64_t x0, int64_t x1) {
          uint32_t* row = plain.pixels + y * plain.width;
          std::fill(row + x0, row + x1 + 1, argb);
        },
        painted);
    return;
  }
  // Circles wholly outside cost nothing (and keep every coordinate small enough for the fast floor).
  if (!detail::circle_touches(cx, cy, diameter / 2, plain.width, plain.height)) return;
  fill_antialiased(plain, cx, cy, diameter / 2, argb, painted);
}

}  // namespace imaging
