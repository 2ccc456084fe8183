#include "circle_fill.h"

#include <algorithm>
#include <cmath>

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
  for (int64_t y = y0; y <= y1; ++y) {
    uint32_t* row = target.pixels + y * target.width;
    const double dy = y + 0.5 - cy;
    const double outer_half = outer * outer - dy * dy;
    if (outer_half <= 0) continue;
    const double ho = std::sqrt(outer_half);
    const int64_t xo0 = std::max<int64_t>(0, ceil_to_int((cx - ho - 0.5)));
    const int64_t xo1 = std::min<int64_t>(target.width - 1, floor_to_int((cx + ho - 0.5)));
    // Pixels nearer to the centre than r - 0.5 are covered whole; the rest get a share.
    detail::row_span inner = detail::covered_row(cx, cy, r, y, target.width);
    inner.x0 = std::max(inner.x0, xo0);
    inner.x1 = std::min(inner.x1, xo1);
    if (inner.x0 > inner.x1) inner = {xo1 + 1, xo1};
    auto shade = [&](int64_t a, int64_t b) {
      for (int64_t x = a; x <= b; ++x) {
        const double dx = x + 0.5 - cx;
        const double coverage = std::clamp(r + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
        const auto alpha = static_cast<uint32_t>(coverage * 256 + 0.5);
        if (alpha != 0) row[x] = alpha >= 256 ? argb : blend(row[x], argb, alpha);
      }
    };
    auto fill = [&](int64_t a, int64_t b) { std::fill(row + a, row + b + 1, argb); };
    const detail::row_span held = detail::held_row(next, true, y, target.width);
    detail::outside_held(xo0, std::min(inner.x0 - 1, xo1), held, shade);
    detail::outside_held(inner.x0, inner.x1, held, fill);
    detail::outside_held(std::max(inner.x1 + 1, xo0), xo1, held, shade);
  }
}

}  // namespace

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
