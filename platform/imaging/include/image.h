// An in-memory image as GDI+ holds one: pixel format, rows, palette and resolution. The system's
// encoders take it; decoders and the HBITMAP helpers produce and consume it.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap_handle.h"

namespace imaging {

enum class pixel_format {
  indexed1,  // 1 bit per pixel, 8 pixels a byte, most significant bit first, two-entry palette
  rgb24,     // B, G, R bytes
  rgb32,     // B, G, R, unused byte: opaque
  argb32,    // B, G, R, A bytes (0xAARRGGBB little-endian); colour is straight, not premultiplied
};

int bits_per_pixel(pixel_format format);

struct image {
  int32_t width = 0;
  int32_t height = 0;
  pixel_format format = pixel_format::argb32;
  std::vector<uint8_t> pixels;    // rows top-down, each stride() bytes, no padding beyond a byte
  std::vector<uint32_t> palette;  // ARGB entries, indexed1 only
  double dpi_x = 96.0;
  double dpi_y = 96.0;

  int32_t stride() const;
  uint8_t* row(int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * stride(); }
  const uint8_t* row(int32_t y) const { return pixels.data() + static_cast<std::size_t>(y) * stride(); }
  // The pixel as straight ARGB, whatever the format.
  uint32_t argb_at(int32_t x, int32_t y) const;
};

// A blank (zero) image; throws std::bad_alloc, std::invalid_argument for a size beyond kMaxBitmapPixels.
image make_image(int32_t width, int32_t height, pixel_format format);

// The image in another format: to indexed1 by thresholding (dark pixels become index 0, palette
// black and white), to formats without alpha by compositing over white.
image convert_image(const image& source, pixel_format target);

// Straight ARGB over an opaque background colour.
uint32_t composite_over(uint32_t argb, uint32_t background_rgb);

// The bitmap's pixels as an argb32 image, and an image as a new bitmap (nullptr when it cannot be made).
image image_from_bitmap(const HBITMAP__& bitmap);
HBITMAP bitmap_from_image(const image& source);

}  // namespace imaging
