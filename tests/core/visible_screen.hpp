// The pixels of the simulated pad's visible display, read back for comparing whole screens.
#pragma once

#include <cstdint>
#include <vector>

#include "vtpadsim_control.h"

namespace vtpad_test {

struct screen_pixels {
  int width = 0;
  int height = 0;
  std::vector<int64_t> rgb;  // row by row
  int64_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

// The open pad's display memory 0, as the signer sees it.
inline screen_pixels visible_screen(int width, int height) {
  screen_pixels screen{width, height, {}};
  screen.rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) screen.rgb.push_back(vtpadsim_pixel(-1, 0, x, y));
  return screen;
}

// How many pixels two screens of one size differ in.
inline int pixels_that_differ(const screen_pixels& a, const screen_pixels& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) count += a.rgb[i] != b.rgb[i];
  return count;
}

}  // namespace vtpad_test
