/*
 * Keeps a pad image as opaque ARGB pixels in row-major order, starting white. pixel strips the
 * alpha and returns 0 outside the image, the same value as black. copy_from copies all pixels when
 * the sizes match; otherwise it fills white and draws the other image at the top left, cropped or
 * padded.
 */
#include "display_memory.h"

#include <algorithm>

#include "text_drawing.h"

namespace vtpadsim {

namespace {
constexpr uint32_t opaque = 0xFF000000;
}  // namespace

display_memory::display_memory(int32_t width, int32_t height) {
  bitmap_.width = width;
  bitmap_.height = height;
  // The sizes are multiplied as size_t, so a large image does not overflow int32_t.
  bitmap_.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), opaque | 0xFFFFFF);
}

uint32_t display_memory::pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  return bitmap_.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x)] &
         0xFFFFFF;
}

void display_memory::fill(uint32_t rgb) { std::fill(bitmap_.argb.begin(), bitmap_.argb.end(), opaque | rgb); }

void display_memory::copy_from(const display_memory& other) {
  if (other.width() == width() && other.height() == height()) {
    bitmap_.argb = other.bitmap_.argb;
    return;
  }
  fill(0xFFFFFF);
  imaging::draw_bitmap(&bitmap_, other.bitmap_, 0, 0);
}

}  // namespace vtpadsim
