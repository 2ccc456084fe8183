/*
 * Encodes an image as PNG through libpng into a vector. encode_png creates the libpng structs and
 * destroys them on every exit. write_png sets the error jump and does all the writing: it sends
 * each output chunk through append_bytes into the caller's vector and builds each row with
 * png_row, which reorders B, G, R(, A) bytes into R, G, B(, A). A libpng error makes write_png
 * return false, which becomes a runtime_error; a C++ exception from row building is rethrown after
 * the structs are destroyed.
 */
#include <png.h>

#include <csetjmp>
#include <cmath>
#include <stdexcept>

#include "image_codec.h"

namespace imaging {
namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  // No C++ exception may cross libpng's frames.
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    // png_error longjmps to the setjmp in write_png, so the failure surfaces there as a false
    // return rather than as an exception.
    png_error(png, "out of memory");
  }
}

void no_flush(png_structp) {}

png_uint_32 pixels_per_metre(double dpi) {
  // Converts inches to metres: 96 dpi is 96 / 0.0254 = 3779.5, which rounds to 3780; a dpi of zero
  // or less writes 0.
  return dpi > 0 ? static_cast<png_uint_32>(std::lround(dpi / 0.0254)) : 0;
}

// Rows in the byte order libpng expects: palette indices as they are, colour as R, G, B (, A).
std::vector<uint8_t> png_row(const image& source, int32_t y) {
  const uint8_t* in = source.row(y);
  // A 1-bit row is already packed in the order libpng takes and is stride bytes long, for example
  // 2 bytes for width 10.
  if (source.format == pixel_format::indexed1) return {in, in + source.stride()};
  const bool alpha = source.format == pixel_format::argb32;
  // rgb32 steps 4 bytes but is not flagged as alpha, so its fourth byte is dropped.
  const int in_step = source.format == pixel_format::rgb24 ? 3 : 4;
  std::vector<uint8_t> out(static_cast<std::size_t>(source.width) * (alpha ? 4 : 3));
  uint8_t* o = out.data();
  for (int32_t x = 0; x < source.width; ++x, in += in_step) {
    *o++ = in[2];
    *o++ = in[1];
    *o++ = in[0];
    if (alpha) *o++ = in[3];
  }
  return out;
}

// Everything after png_create_write_struct lives here, so that a longjmp out of libpng skips
// no destructor: the caller owns every object.
bool write_png(png_structp png, png_infop info, const image& source, std::vector<uint8_t>& out,
               std::vector<uint8_t>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, append_bytes, no_flush);
  int color_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  if (source.format == pixel_format::indexed1) {
    color_type = PNG_COLOR_TYPE_PALETTE;
    depth = 1;
  } else if (source.format == pixel_format::argb32) {
    color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(source.width), static_cast<png_uint_32>(source.height), depth,
               color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (source.format == pixel_format::indexed1) {
    png_color colours[2];
    png_byte alphas[2];
    bool any_alpha = false;
    for (int i = 0; i < 2; ++i) {
      // Entries are 0xAARRGGBB; a missing entry defaults to opaque black for index 0 and opaque
      // white for index 1.
      const uint32_t entry = i < static_cast<int>(source.palette.size()) ? source.palette[i] : (i ? 0xFFFFFFFFu : 0xFF000000u);
      colours[i] = {static_cast<png_byte>(entry >> 16), static_cast<png_byte>(entry >> 8), static_cast<png_byte>(entry)};
      alphas[i] = static_cast<png_byte>(entry >> 24);
      any_alpha = any_alpha || alphas[i] != 255;
    }
    png_set_PLTE(png, info, colours, 2);
    // A tRNS chunk is written only when some entry is not fully opaque.
    if (any_alpha) png_set_tRNS(png, info, alphas, 2, nullptr);
  }
  png_set_pHYs(png, info, pixels_per_metre(source.dpi_x), pixels_per_metre(source.dpi_y), PNG_RESOLUTION_METER);
  // Signatures are mostly flat paper: one cheap filter and a fast compression level keep
  // rendering quick at little cost in size.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (int32_t y = 0; y < source.height; ++y) {
    // A bad_alloc here is a C++ exception, not a longjmp: it leaves write_png and is caught in
    // encode_png.
    row = png_row(source, y);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<uint8_t> encode_png(const image& source) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  std::vector<uint8_t> out;
  std::vector<uint8_t> row;
  bool written = false;
  try {
    written = write_png(png, info, source, out, row);
  } catch (...) {
    png_destroy_write_struct(&png, &info);
    throw;
  }
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::runtime_error("PNG encoding failed");
  return out;
}

std::vector<uint8_t> encode_png(const HBITMAP__& bitmap) {
  // The bitmap becomes an argb32 image first, so its alpha is kept and the PNG is RGBA.
  return encode_png(image_from_bitmap(bitmap));
}

}  // namespace imaging
