#include "geometry.h"

#include "error_codes.h"

namespace vtpadsim {

rect resolve_rect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t area_width,
                  int32_t area_height) {
  if (left < 0 || top < 0 || width < 0 || height < 0 || left >= area_width || top >= area_height) {
    throw error(invalid_parameter, "rectangle outside the area");
  }
  // A rectangle that starts inside and runs over the edge is cut at the edge, as a display would.
  const int32_t room_x = area_width - left;
  const int32_t room_y = area_height - top;
  return rect{left, top, width == 0 || width > room_x ? room_x : width, height == 0 || height > room_y ? room_y : height};
}

}  // namespace vtpadsim
