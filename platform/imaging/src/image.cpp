/*
 * Holds the in-memory image model the encoders work on: packed rows whose byte order depends on
 * pixel_format. argb_at reads a pixel as a 0xAARRGGBB word and put_pixel writes one back.
 * convert_image pairs the two to change format pixel by pixel, compositing onto white whenever the
 * target cannot hold alpha. The bitmap functions copy to and from a handle's row-major ARGB array.
 */
#include "image.h"

#include <cstring>
#include <stdexcept>

namespace imaging {

int bits_per_pixel(pixel_format format) {
  switch (format) {
    case pixel_format::indexed1: return 1;
    case pixel_format::rgb24: return 24;
    case pixel_format::rgb32:
    case pixel_format::argb32: return 32;
  }
  // Reached only for a value outside the enumerators, which is treated as 32-bit.
  return 32;
}

int32_t image::stride() const {
  // Rows are unpadded and rounded up to whole bytes, and the 64-bit product avoids overflow. For
  // example, width 10 gives (10 + 7) / 8 = 2 bytes at 1 bit and 30 bytes at 24 bits.
  return static_cast<int32_t>((int64_t{width} * bits_per_pixel(format) + 7) / 8);
}

uint32_t image::argb_at(int32_t x, int32_t y) const {
  const uint8_t* r = row(y);
  switch (format) {
    case pixel_format::indexed1: {
      // Bits are read most significant first: x = 9 reads byte 1, shifted right by 6.
      const std::size_t index = (r[x / 8] >> (7 - x % 8)) & 1u;
      // A missing palette entry reads as opaque black for index 0 and opaque white for index 1.
      return index < palette.size() ? palette[index] : (index ? 0xFFFFFFFFu : 0xFF000000u);
    }
    case pixel_format::rgb24: {
      const uint8_t* p = r + 3 * static_cast<std::size_t>(x);
      // Memory holds B, G, R, so p[2] is red; alpha is forced to opaque.
      return 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    case pixel_format::rgb32: {
      const uint8_t* p = r + 4 * static_cast<std::size_t>(x);
      // The fourth byte of an rgb32 pixel is ignored.
      return 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    case pixel_format::argb32: {
      const uint8_t* p = r + 4 * static_cast<std::size_t>(x);
      return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  }
  return 0;
}

image make_image(int32_t width, int32_t height, pixel_format format) {
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxBitmapPixels)
    throw std::invalid_argument("image size out of range");
  image result;
  result.width = width;
  result.height = height;
  result.format = format;
  // Zero-filled, so an indexed1 image starts at index 0 throughout and a 32-bit image starts as
  // transparent black.
  result.pixels.assign(static_cast<std::size_t>(result.stride()) * static_cast<std::size_t>(height), 0);
  if (format == pixel_format::indexed1) result.palette = {0xFF000000u, 0xFFFFFFFFu};
  return result;
}

uint32_t composite_over(uint32_t argb, uint32_t background_rgb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t fg = (argb >> shift) & 0xFFu;
    const uint32_t bg = (background_rgb >> shift) & 0xFFu;
    // Blends each channel with straight alpha and rounds. For example, 0x80FF0000 over white gives
    // red 255 and green (255 * 127 + 127) / 255 = 127, so the result is 0xFFFF7F7F.
    out |= ((fg * a + bg * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

namespace {

void put_pixel(image& target, int32_t x, int32_t y, uint32_t argb) {
  uint8_t* r = target.row(y);
  switch (target.format) {
    case pixel_format::indexed1: {
      const uint32_t c = composite_over(argb, 0xFFFFFF);
      // Integer Rec. 601 luma of the colour composited onto white; 128 or more sets the bit (index
      // 1) and anything less clears it, whatever the palette holds.
      const uint32_t luma = (((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114) / 1000;
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
      if (luma >= 128) r[x / 8] |= bit; else r[x / 8] &= static_cast<uint8_t>(~bit);
      break;
    }
    case pixel_format::rgb24: {
      const uint32_t c = composite_over(argb, 0xFFFFFF);
      uint8_t* p = r + 3 * static_cast<std::size_t>(x);
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
      break;
    }
    case pixel_format::rgb32:
    case pixel_format::argb32: {
      // rgb32 stores the composite with alpha 255, while argb32 keeps the straight value.
      const uint32_t c = target.format == pixel_format::rgb32 ? composite_over(argb, 0xFFFFFF) : argb;
      uint8_t* p = r + 4 * static_cast<std::size_t>(x);
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
      p[3] = static_cast<uint8_t>(c >> 24);
      break;
    }
  }
}

}  // namespace

image convert_image(const image& source, pixel_format target) {
  // The same format returns an unchanged copy, palette included.
  if (source.format == target) return source;
  // The result gets make_image's default palette, not the source's.
  image result = make_image(source.width, source.height, target);
  result.dpi_x = source.dpi_x;
  result.dpi_y = source.dpi_y;
  for (int32_t y = 0; y < source.height; ++y)
    for (int32_t x = 0; x < source.width; ++x) put_pixel(result, x, y, source.argb_at(x, y));
  return result;
}

image image_from_bitmap(const HBITMAP__& bitmap) {
  image result = make_image(bitmap.width, bitmap.height, pixel_format::argb32);
  static_assert(sizeof(uint32_t) == 4);
  // ARGB words in little-endian memory are the B, G, R, A bytes of argb32.
  std::memcpy(result.pixels.data(), bitmap.argb.data(), bitmap.argb.size() * 4);
  return result;
}

HBITMAP bitmap_from_image(const image& source) {
  HBITMAP bitmap = create_bitmap(source.width, source.height, 0);
  // A handle that could not be created is passed back as nullptr.
  if (bitmap == nullptr) return nullptr;
  bitmap->bits_per_pixel = bits_per_pixel(source.format);
  for (int32_t y = 0; y < source.height; ++y)
    for (int32_t x = 0; x < source.width; ++x)
      bitmap->argb[static_cast<std::size_t>(y) * source.width + x] = source.argb_at(x, y);
  return bitmap;
}

}  // namespace imaging
