// Windows bitmap files, bottom-up: 1 bit with its two-entry colour table, 24 bits, 32 bits.
// A 32-bit image with alpha gets a version 4 header with bit-field masks, so that readers see
// the alpha channel; an opaque 32-bit image is written as plain 32-bit RGB.
#include <cmath>
#include <stdexcept>

#include "image_codec.h"

namespace imaging {
namespace {

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

uint32_t pixels_per_metre(double dpi) { return dpi > 0 ? static_cast<uint32_t>(std::lround(dpi / 0.0254)) : 0; }

}  // namespace

std::vector<uint8_t> encode_bmp(const image& source) {
  const int bits = bits_per_pixel(source.format);
  const bool with_alpha = source.format == pixel_format::argb32;
  const uint32_t header_size = with_alpha ? 108 : 40;
  const uint32_t palette_size = bits == 1 ? 8 : 0;
  const uint32_t data_at = 14 + header_size + palette_size;
  const uint64_t stride = (uint64_t(source.width) * bits + 31) / 32 * 4;
  const uint64_t file_size = data_at + stride * static_cast<uint64_t>(source.height);
  if (file_size > UINT32_MAX) throw std::length_error("bitmap too large for BMP");

  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(file_size));
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<uint32_t>(file_size));
  put32(out, 0);
  put32(out, data_at);
  put32(out, header_size);
  put32(out, static_cast<uint32_t>(source.width));
  put32(out, static_cast<uint32_t>(source.height));  // positive: rows bottom-up
  put16(out, 1);
  put16(out, static_cast<uint32_t>(bits));
  put32(out, with_alpha ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  put32(out, static_cast<uint32_t>(stride * static_cast<uint64_t>(source.height)));
  put32(out, pixels_per_metre(source.dpi_x));
  put32(out, pixels_per_metre(source.dpi_y));
  put32(out, bits == 1 ? 2 : 0);
  put32(out, 0);
  if (with_alpha) {
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put32(out, mask);
    put32(out, 0x73524742);  // LCS_sRGB
    out.resize(out.size() + 36 + 12, 0);  // end points and gamma: unused with sRGB
  }
  if (bits == 1) {
    for (std::size_t i = 0; i < 2; ++i) {
      const uint32_t entry = i < source.palette.size() ? source.palette[i] : (i ? 0xFFFFFFu : 0u);
      put32(out, entry & 0xFFFFFFu);  // B, G, R, reserved
    }
  }
  const std::size_t used = static_cast<std::size_t>(source.stride());
  for (int32_t y = source.height - 1; y >= 0; --y) {
    const uint8_t* row = source.row(y);
    out.insert(out.end(), row, row + used);
    out.resize(out.size() + (static_cast<std::size_t>(stride) - used), 0);
  }
  return out;
}

}  // namespace imaging
