// Windows bitmap files: core (12-byte) and info (40, 52, 56, 108, 124-byte) headers, 1, 4, 8, 16,
// 24 and 32 bits per pixel, uncompressed or with bit-field masks. RLE compression is not read.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs.h"

namespace imaging::detail {
namespace {

// BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS; read_layout returns false for any other compression
// code.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// Little-endian reads that yield 0 past the end of the bytes instead of reading out of range, so
// fields of a short file come out as 0 and fail later checks such as header_size < 12 or
// acceptable_size.
struct reader {
  std::span<const uint8_t> bytes;
  // Written as n <= size - at after at <= size so that at + n cannot overflow.
  bool has(std::size_t at, std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
  uint32_t u32(std::size_t at) const {
    return has(at, 4) ? uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
                            uint32_t{bytes[at + 3]} << 24
                      : 0;
  }
  uint16_t u16(std::size_t at) const { return has(at, 2) ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0; }
};

// One channel through a bit-field mask, scaled to 0..255.
uint8_t channel(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  // Worked case: the 16-bit mask 0x7C00 gives shift 10 and max 31, so a field of 31 maps to 255
  // and a field of 16 maps to 16 * 255 / 31 = 131.
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  return static_cast<uint8_t>(((value & mask) >> shift) * 255 / max);
}

// Everything decode_bmp needs from the headers; the masks default to 8-bit red, green and blue
// with no alpha, and the resolution defaults to 96 dpi.
struct layout {
  int32_t width = 0;
  int32_t height = 0;
  bool top_down = false;
  int bits = 0;
  uint32_t compression = kBiRgb;
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
  // Opaque ARGB words, possibly fewer than the bit depth allows when the file ends early.
  std::vector<uint32_t> palette;
  double dpi_x = 96.0;
  double dpi_y = 96.0;
};

// Fills out from the header at offset 14, just after the 14-byte file header; returns false for
// sizes, depths or compressions it does not read.
bool read_layout(const reader& in, layout& out) {
  const uint32_t header_size = in.u32(14);
  // has also rejects a header_size reaching past the end, so the header fields read below lie
  // within bytes.
  if (!in.has(14, header_size) || header_size < 12) return false;
  std::size_t palette_at = 14 + header_size;
  uint32_t colours_used = 0;
  int palette_entry = 4;
  // Core header: a 16-bit width, a signed 16-bit height, and palette entries of three bytes
  // instead of four.
  if (header_size == 12) {
    out.width = in.u16(18);
    out.height = static_cast<int16_t>(in.u16(20));
    out.bits = in.u16(24);
    palette_entry = 3;
  } else {
    if (header_size < 40) return false;
    out.width = static_cast<int32_t>(in.u32(18));
    out.height = static_cast<int32_t>(in.u32(22));
    out.bits = in.u16(28);
    out.compression = in.u32(30);
    const auto ppm_x = static_cast<int32_t>(in.u32(38));
    const auto ppm_y = static_cast<int32_t>(in.u32(42));
    // Pixels per metre to dots per inch: 3780 * 0.0254 = 96.012.
    if (ppm_x > 0) out.dpi_x = ppm_x * 0.0254;
    if (ppm_y > 0) out.dpi_y = ppm_y * 0.0254;
    colours_used = in.u32(46);
    if (out.compression == kBiBitfields || out.compression == kBiAlphaBitfields) {
      // The masks sit at offset 54 either way; from 52 bytes on they are inside the header, while
      // a 40-byte header is followed by them, which pushes the palette back.
      const bool masks_in_header = header_size >= 52;
      const std::size_t masks_at = 54;
      // The alpha mask is read with BI_ALPHABITFIELDS or a header of 56 bytes or more; otherwise
      // only red, green and blue are read.
      const int count = out.compression == kBiAlphaBitfields || header_size >= 56 ? 4 : 3;
      if (!in.has(masks_at, 4u * count)) return false;
      for (int i = 0; i < count; ++i) out.masks[i] = in.u32(masks_at + 4u * i);
      if (!masks_in_header) palette_at += 4u * count;
    } else if (out.compression != kBiRgb) {
      return false;
    } else if (out.bits == 16) {
      out.masks[0] = 0x7C00;
      out.masks[1] = 0x03E0;
      out.masks[2] = 0x001F;
    }
  }
  // std::abs of INT32_MIN would overflow.
  if (out.height == INT32_MIN) return false;
  // A negative height means rows are stored top to bottom.
  out.top_down = out.height < 0;
  out.height = std::abs(out.height);
  if (!acceptable_size(out.width, out.height)) return false;
  if (out.bits <= 8) {
    if (out.bits != 1 && out.bits != 4 && out.bits != 8) return false;
    // colours_used caps the palette when it is nonzero and below 2^bits; for example, 8 bits with
    // colours_used 16 reads 16 entries.
    const uint32_t count = colours_used && colours_used < (1u << out.bits) ? colours_used : 1u << out.bits;
    // Stops at the end of the bytes; read_pixel paints indices past the palette opaque black.
    for (uint32_t i = 0; i < count && in.has(palette_at + i * palette_entry, 3); ++i) {
      const std::size_t at = palette_at + i * palette_entry;
      // Entries are stored B, G, R; the fourth byte is ignored and alpha is set opaque.
      out.palette.push_back(0xFF000000u | uint32_t{in.bytes[at + 2]} << 16 | uint32_t{in.bytes[at + 1]} << 8 |
                            in.bytes[at]);
    }
  } else if (out.bits != 16 && out.bits != 24 && out.bits != 32) {
    return false;
  }
  return true;
}

// Returns pixel x of a row as an ARGB word; any_alpha turns true once a pixel read through an
// alpha mask has nonzero alpha.
uint32_t read_pixel(const uint8_t* row, int32_t x, const layout& l, bool& any_alpha) {
  switch (l.bits) {
    case 1:
    case 4:
    case 8: {
      const int64_t bit = int64_t{x} * l.bits;
      // Pixels are packed from the high bits down: with 4 bits, x = 3 gives bit 12, byte 1, shift
      // 8 - 4 - 4 = 0, which is the low nibble.
      const uint32_t index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
      return index < l.palette.size() ? l.palette[index] : 0xFF000000u;
    }
    case 24:
      return 0xFF000000u | uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
    default: {
      const uint32_t value = l.bits == 16 ? uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8
                                          : uint32_t{row[4 * x]} | uint32_t{row[4 * x + 1]} << 8 |
                                                uint32_t{row[4 * x + 2]} << 16 | uint32_t{row[4 * x + 3]} << 24;
      // Plain 32-bit pixels take their fourth byte as alpha; otherwise the alpha mask comes from
      // the bit fields, and a zero mask means opaque.
      const uint32_t alpha_mask = l.bits == 32 && l.compression == kBiRgb ? 0xFF000000u : l.masks[3];
      const uint8_t a = alpha_mask ? channel(value, alpha_mask) : 255;
      any_alpha = any_alpha || (alpha_mask && a != 0);
      return uint32_t{a} << 24 | uint32_t{channel(value, l.masks[0])} << 16 | uint32_t{channel(value, l.masks[1])} << 8 |
             channel(value, l.masks[2]);
    }
  }
}

}  // namespace

bool decode_bmp(std::span<const uint8_t> bytes, pixel_sink& sink) {
  const reader in{bytes};
  layout l;
  if (!in.has(0, 26) || !read_layout(in, l)) return false;
  // Offset of the pixel array from the start of the file.
  const std::size_t data_at = in.u32(10);
  // Rows pad to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
  const std::size_t stride = static_cast<std::size_t>((int64_t{l.width} * l.bits + 31) / 32 * 4);
  // Every row must lie within bytes before storage is asked for, so the row loop needs no further
  // bounds checks.
  if (!in.has(data_at, stride * static_cast<std::size_t>(l.height))) return false;
  uint8_t* pixels = sink.storage(l.width, l.height);
  if (pixels == nullptr) return false;
  sink.resolution(l.dpi_x, l.dpi_y);
  bool any_alpha = false;
  for (int32_t y = 0; y < l.height; ++y) {
    // Bottom-up files store the last output row first.
    const uint8_t* row = bytes.data() + data_at + stride * static_cast<std::size_t>(l.top_down ? y : l.height - 1 - y);
    uint8_t* out = pixels + sink_stride(l.width) * static_cast<std::size_t>(y);
    for (int32_t x = 0; x < l.width; ++x) {
      const uint32_t pixel = read_pixel(row, x, l, any_alpha);
      std::memcpy(out + 4 * static_cast<std::size_t>(x), &pixel, 4);
    }
  }
  // Most writers leave the fourth byte of 32-bit pixels at 0: such a file is opaque.
  if (!any_alpha) {
    const std::size_t size = sink_stride(l.width) * static_cast<std::size_t>(l.height);
    for (std::size_t i = 3; i < size; i += 4) pixels[i] = 255;
  }
  return true;
}

}  // namespace imaging::detail
