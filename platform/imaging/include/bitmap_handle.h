// The bitmap handle of the imaging stand-in: what a GDI bitmap handle is to the
// system's code. Pixels are 32-bit ARGB (0xAARRGGBB), straight (not premultiplied), rows top-down.
#pragma once

#include <cstdint>
#include <vector>

#include "win_types.h"

struct HBITMAP__ {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;  // width * height pixels
  // The depth the bitmap was made with (1, 24 or 32). Pixels are always held as ARGB; the
  // depth only tells readers how GDI would have stored them (a 1-bit bitmap holds black and white).
  int32_t bits_per_pixel = 32;
};

namespace imaging {

// Upper bound on width * height of any bitmap this layer makes (256 MiB of pixels).
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;

// A new bitmap filled with one colour; nullptr when the size is not positive or too large.
HBITMAP create_bitmap(int32_t width, int32_t height, uint32_t argb_fill);

// Frees a handle made by this layer (DeleteObject); false for a null or unknown handle.
bool delete_bitmap(HBITMAP bitmap);

// Handles made and not yet deleted, for leak tests.
int64_t live_bitmap_count();

}  // namespace imaging
