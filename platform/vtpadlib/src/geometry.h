// Rectangles in display pixels as the driver functions pass them.
#pragma once

#include <cstdint>

namespace vtpadsim {

struct rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool contains(double x, double y) const {
    return x >= left && y >= top && x < static_cast<double>(left) + width &&
           y < static_cast<double>(top) + height;
  }
};

// A rectangle given to the driver, where a width or height of 0 reaches to the edge of an area
// of area_width x area_height, and a larger one is cut at that edge. Throws
// error(invalid_parameter) for a negative value or a rectangle that starts outside the area.
rect resolve_rect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t area_width,
                  int32_t area_height);

}  // namespace vtpadsim
