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

using detail::blend;
using detail::fill_pixels;

// The bitmap's size and pixels as plain locals: stores to pixels could otherwise alias the
// size fields and force the compiler to reload them for every pixel.
struct surface {
  uint32_t* pixels;
  int64_t width;
  int64_t height;
};

void fill_rows_antialiased(const surface& target, double cx, double cy, double r, uint32_t argb,
                           const painted_circle* next, int64_t y0, int64_t y1);

// The rows that a circle (as touching gives it) covers whole from edge to edge; none without one.
detail::row_range whole_rows_of(const painted_circle* circle, int64_t width) {
  return circle != nullptr ? detail::whole_rows(circle->cx, circle->cy, circle->diameter / 2 - 0.5, width)
                           : detail::row_range{};
}

// How far above and below its centre a circle reaching outer from it may reach a pixel centre of
// the width. Beside a narrow image it reaches into it on fewer rows than it spans: a row whose
// chord ends a pixel or more short of the nearest column of centres reaches none, and a row more
// keeps rounding on the safe side.
double reached_height(double cx, double outer, int64_t width) {
  const double beside = std::max(0.5 - cx, cx - (static_cast<double>(width) - 0.5)) - 1;
  if (!(beside > 0) || beside >= outer) return outer;
  return std::min(outer, std::sqrt((outer - beside) * (outer + beside)) + 1);
}

void fill_antialiased(const surface& target, double cx, double cy, double r, uint32_t argb,
                      const painted_circle* painted, const painted_circle* inked) {
  const double outer = r + 0.5;
  const double tall = reached_height(cx, outer, target.width);
  const int64_t y0 = std::max<int64_t>(0, floor_to_int((cy - tall)));
  const int64_t y1 = std::min<int64_t>(target.height - 1, floor_to_int((cy + tall)));
  const painted_circle* next = detail::touching(painted, target.width, target.height);
  // Rows that the circle covers whole from edge to edge are filled at once; of those, the rows
  // that the next circle covers whole too are left to it.
  const detail::row_range next_whole_rows = whole_rows_of(next, target.width);
  // Of the rows taken one by one, those the next circle covers whole are left to it too, and
  // those the circle before filled whole in this colour already have it: down a narrow image,
  // a far wider pen then works only on the rim rows that show.
  const detail::row_range inked_rows = whole_rows_of(detail::touching(inked, target.width, target.height), target.width);
  const detail::row_span left_to_next{next_whole_rows.first, next_whole_rows.last};
  auto fill_rows = [&](int64_t first, int64_t last) {
    for (int64_t y = first; y <= last; ++y) {
      uint32_t* row = target.pixels + y * target.width;
      fill_pixels(row, row + target.width, argb);
    }
  };
  auto rim_rows = [&](int64_t first, int64_t last) {
    detail::outside_held(first, last, left_to_next, [&](int64_t from, int64_t to) {
      detail::outside_held(from, to, {inked_rows.first, inked_rows.last}, [&](int64_t a, int64_t b) {
        fill_rows_antialiased(target, cx, cy, r, argb, next, a, b);
      });
    });
  };
  detail::split_at_whole_rows(
      detail::whole_rows(cx, cy, r - 0.5, target.width), y0, y1,
      [&](int64_t first, int64_t last) { detail::outside_held(first, last, left_to_next, fill_rows); }, rim_rows);
}

// So few rows (the rim rows of a circle far taller than the image, say) are reckoned one at a
// time: batching them costs more than it saves.
constexpr int kFewRows = 4;

// Row y's pixels strictly within the radius, as row_spans::compute gives them, into spans at k.
[[gnu::always_inline]] inline void single_row_span(double cx, double cy, double radius, int64_t y, int64_t width,
                                                   detail::row_spans& spans, int k) {
  const detail::row_span row =
      radius > 0 && width >= 1 ? detail::clamped_chord_row(cx, cy, radius, y, width, true) : detail::row_span{};
  spans.x0[k] = static_cast<int32_t>(row.x0);
  spans.x1[k] = static_cast<int32_t>(row.x1);
}

// Rows y0 to y1 of the circle one by one.
void fill_rows_antialiased(const surface& target, double cx, double cy, double r, uint32_t argb,
                           const painted_circle* next, int64_t y0, int64_t y1) {
  const double outer = r + 0.5;
  const painted_circle held_circle = next != nullptr ? *next : painted_circle{};  // none: holds nothing
  const double held_radius = held_circle.diameter / 2 - 0.5;
  detail::row_spans rim, whole, held;  // the circle's reach, what it covers whole, what the next covers whole
  for (int64_t first = y0; first <= y1; first += detail::row_spans::max_rows) {
    const int n = static_cast<int>(std::min<int64_t>(detail::row_spans::max_rows, y1 - first + 1));
    // whole and held hold row first + k at k - kFirst.
    int kFirst = 0, kLast = n - 1;
    if (n <= kFewRows) {
      // What it covers only on rows it can change: a row whose reach already has the colour, or
      // that the next circle covers whole, is left as it is. Down a narrow image that is nearly
      // every rim row: the circle before inked its top, the next one covers its bottom.
      for (int k = 0; k < n; ++k) {
        single_row_span(cx, cy, outer, first + k, target.width, rim, k);
        if (rim.x0[k] > rim.x1[k]) continue;
        const uint32_t* row = target.pixels + (first + k) * target.width;
        const bool coloured =
            std::all_of(row + rim.x0[k], row + rim.x1[k] + 1, [argb](uint32_t pixel) { return pixel == argb; });
        if (!coloured) single_row_span(held_circle.cx, held_circle.cy, held_radius, first + k, target.width, held, k);
        if (coloured || (held.x0[k] <= rim.x0[k] && rim.x1[k] <= held.x1[k])) {
          rim.x0[k] = 1, rim.x1[k] = 0;
          continue;
        }
        single_row_span(cx, cy, r - 0.5, first + k, target.width, whole, k);
      }
    } else {
      rim.compute(cx, cy, outer, first, n, target.width, true);
      // What is covered whole is reckoned only from the first row the circle reaches to the last.
      while (kFirst <= kLast && rim.x0[kFirst] > rim.x1[kFirst]) ++kFirst;
      while (kLast > kFirst && rim.x0[kLast] > rim.x1[kLast]) --kLast;
      if (kFirst > kLast) continue;
      whole.compute(cx, cy, r - 0.5, first + kFirst, kLast - kFirst + 1, target.width, true);
      held.compute(held_circle.cx, held_circle.cy, held_radius, first + kFirst, kLast - kFirst + 1, target.width, true);
    }
    for (int k = kFirst; k <= kLast; ++k) {
      const int64_t xo0 = rim.x0[k], xo1 = rim.x1[k];
      if (xo0 > xo1) continue;
      const int64_t y = first + k;
      uint32_t* row = target.pixels + y * target.width;
      const double dy = static_cast<double>(y) + 0.5 - cy;
      // Pixels nearer to the centre than r - 0.5 are covered whole; the rest get a share.
      detail::row_span inner{whole.x0[k - kFirst], whole.x1[k - kFirst]};
      inner.x0 = std::max(inner.x0, xo0);
      inner.x1 = std::min(inner.x1, xo1);
      if (inner.x0 > inner.x1) inner = {xo1 + 1, xo1};
      auto shade = [&](int64_t a, int64_t b) {
        for (int64_t x = a; x <= b; ++x) {
          // A pixel of the colour already keeps it, whatever its share: the rim of a circle that
          // lies on the ink of the one before costs no root.
          if (row[x] == argb) continue;
          const uint32_t alpha = detail::coverage_alpha(r, x + 0.5 - cx, dy);
          if (alpha != 0) row[x] = alpha >= 256 ? argb : blend(row[x], argb, alpha);
        }
      };
      auto fill = [&](int64_t a, int64_t b) { fill_pixels(row + a, row + b + 1, argb); };
      const detail::row_span kept{held.x0[k - kFirst], held.x1[k - kFirst]};
      detail::outside_held(xo0, std::min(inner.x0 - 1, xo1), kept, shade);
      detail::outside_held(inner.x0, inner.x1, kept, fill);
      detail::outside_held(std::max(inner.x1 + 1, xo0), xo1, kept, shade);
    }
  }
}

}  // namespace

namespace detail {

void fill_pixels(uint32_t* first, uint32_t* last, uint32_t argb) {
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int>(argb));
  for (; last - first >= 4; first += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(first), four);
#endif
  std::fill(first, last, argb);
}

void row_spans::compute(double cx, double cy, double radius, int64_t first, int n, int64_t width, bool strict) noexcept {
  int k = 0;
  if (!(radius > 0) || width < 1) {
    for (; k < n; ++k) x0[k] = 1, x1[k] = 0;
    return;
  }
#if defined(__SSE2__)
  // Clamped first, a bound fits 32 bits and rounds as the clipping of chord_row would:
  // ceil(max(lo, 0)) is max(0, ceil(lo)), floor(min(hi, width - 1)) is min(width - 1, floor(hi)).
  const __m128d vr2 = _mm_set1_pd(radius * radius), centreX = _mm_set1_pd(cx), centreY = _mm_set1_pd(cy);
  const __m128d pixelHalf = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), minusOne = _mm_set1_pd(-1);
  const __m128d right = _mm_set1_pd(static_cast<double>(width)), last = _mm_set1_pd(static_cast<double>(width - 1));
  const __m128i ones = _mm_set1_epi32(-1);
  // Two 64-bit lane masks as the two low 32-bit lanes.
  auto lanes = [](__m128d mask) { return _mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 1, 2, 0)); };
  for (; k + 1 < n; k += 2) {
    const __m128d y = _mm_set_pd(static_cast<double>(first + k + 1), static_cast<double>(first + k));
    const __m128d dy = _mm_sub_pd(_mm_add_pd(y, pixelHalf), centreY);
    const __m128d squared = _mm_sub_pd(vr2, _mm_mul_pd(dy, dy));
    const __m128d h = _mm_sqrt_pd(_mm_max_pd(squared, zero));
    const __m128d lo = _mm_min_pd(_mm_max_pd(_mm_sub_pd(_mm_sub_pd(centreX, h), pixelHalf), zero), right);
    const __m128d hi = _mm_min_pd(_mm_max_pd(_mm_sub_pd(_mm_add_pd(centreX, h), pixelHalf), minusOne), last);
    const __m128i truncLo = _mm_cvttpd_epi32(lo), truncHi = _mm_cvttpd_epi32(hi);
    const __m128i ceilLo = _mm_sub_epi32(truncLo, lanes(_mm_cmplt_pd(_mm_cvtepi32_pd(truncLo), lo)));
    const __m128i floorHi = _mm_add_epi32(truncHi, lanes(_mm_cmpgt_pd(_mm_cvtepi32_pd(truncHi), hi)));
    const __m128i inside = lanes(strict ? _mm_cmpgt_pd(squared, zero) : _mm_cmpge_pd(squared, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(x0 + k), ceilLo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(x1 + k), _mm_or_si128(floorHi, _mm_andnot_si128(inside, ones)));
  }
#endif
  for (; k < n; ++k) {
    const row_span row = clamped_chord_row(cx, cy, radius, first + k, width, strict);
    x0[k] = static_cast<int32_t>(row.x0);
    x1[k] = static_cast<int32_t>(row.x1);
  }
}

}  // namespace detail

void fill_circle(HBITMAP target, double cx, double cy, double diameter, uint32_t rgb, bool antialias,
                 const painted_circle* painted, const painted_circle* inked) noexcept {
  if (target == nullptr) return;
  const uint32_t argb = 0xFF000000u | (rgb & 0xFFFFFFu);
  const surface plain{target->argb.data(), target->width, target->height};
  if (!antialias) {
    aliased_circle_spans(
        cx, cy, diameter, plain.width, plain.height,
        [&](int64_t y, int64_t x0, int64_t x1) {
          uint32_t* row = plain.pixels + y * plain.width;
          fill_pixels(row + x0, row + x1 + 1, argb);
        },
        painted);
    return;
  }
  // Circles wholly outside cost nothing (and keep every coordinate small enough for the fast floor).
  if (!detail::circle_touches(cx, cy, diameter / 2, plain.width, plain.height)) return;
  fill_antialiased(plain, cx, cy, diameter / 2, argb, painted, inked);
}

}  // namespace imaging
