// Arithmetic that the signing screen and the selection dialog share.
#pragma once

#include <cmath>
#include <cstdint>

#include "pads/pad_bitmap.hpp"

namespace websocket::applications::vtpadserver {

// No text of the pad's screens is fitted below this size.
inline constexpr int32_t smallest_font_size = 12;

// To the nearest whole number, halves up.
inline int32_t round_half_up(double value) { return static_cast<int32_t>(std::floor(value + 0.5)); }

// The title bar's buttons each sit in the middle of a third of the display's width; all are
// placed by the cancel image's size.
struct title_bar_buttons {
  double third;   // a third of the display's width
  double offset;  // left edge of the cancel button within the left third
  int32_t y;      // top of every button

  // The left edge of the button in third 0, 1 or 2, before rounding.
  double left(int32_t which) const { return offset + which * third; }
};

inline title_bar_buttons place_title_bar_buttons(int32_t display_width, int32_t bar_height, const pad_bitmap& cancel) {
  const double third = display_width / 3.0;
  return {third, (third - cancel.width()) / 2, static_cast<int32_t>((bar_height - cancel.height()) / 2.0 + 0.5)};
}

}  // namespace websocket::applications::vtpadserver
