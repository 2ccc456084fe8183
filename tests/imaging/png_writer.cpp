/*
 * Builds PNG files in memory through libpng's writer for tests. write_png first packs one row per
 * line with make_row, then points libpng at those rows and at an output vector through append, and
 * runs the write inside write_guarded, where setjmp catches libpng's error jump. The libpng
 * structures are destroyed on both paths before a failure is turned into an exception.
 */
#include "png_writer.hpp"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace imaging_test {
namespace {

// libpng hands each piece of output to this write callback, and the io pointer set in write_png is
// the output vector.
void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void no_flush(png_structp) {}

// Samples per pixel: palette and grey both fall to the default of 1.
int channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// One row packed as PNG stores it: samples big-endian, small depths most significant bit first.
std::vector<uint8_t> make_row(const png_layout& l, int y) {
  // Bytes per row round up: a 5-pixel palette row at 4 bits is 20 bits, and (20 + 7) / 8 gives 3
  // bytes.
  const int samples = l.width * channels(l.colour_type);
  std::vector<uint8_t> row((static_cast<std::size_t>(samples) * l.bit_depth + 7) / 8, 0);
  const uint32_t most = (1u << l.bit_depth) - 1;
  for (int i = 0; i < samples; ++i) {
    // Palette indexes are (i + y) mod 16, for the 16-entry palette. Other samples are scrambled
    // from the position and reduced modulo 2^depth, which keeps them within the depth.
    const uint32_t value = l.colour_type == PNG_COLOR_TYPE_PALETTE ? static_cast<uint32_t>(i + y) % 16
                                                                  : static_cast<uint32_t>(i * 37 + y * 101) * 2654435761u % (most + 1);
    if (l.bit_depth == 16) {
      // A 16-bit sample takes two bytes, high byte first.
      row[2 * i] = static_cast<uint8_t>(value >> 8);
      row[2 * i + 1] = static_cast<uint8_t>(value);
    } else {
      const int bit = i * l.bit_depth;
      // Smaller samples are ORed in from the top of the byte. At depth 4, i = 0 shifts by 8 - 4 -
      // 0 = 4 into the high nibble of byte 0, and i = 1 (bit 4) shifts by 0 into the low nibble.
      row[bit / 8] |= static_cast<uint8_t>(value << (8 - l.bit_depth - bit % 8));
    }
  }
  return row;
}

void write(png_structp png, png_infop info, const png_layout& l, png_bytepp rows) {
  png_set_IHDR(png, info, l.width, l.height, l.bit_depth, l.colour_type,
               l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  png_byte alpha[16];
  if (l.colour_type == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 16; ++i) {
      // Entry i is red i*16, green 255 - i*16, blue i*7, and its alpha i*17 runs from 0 at i = 0
      // to 255 at i = 15.
      palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16), static_cast<png_byte>(i * 7)};
      alpha[i] = static_cast<png_byte>(i * 17);
    }
    png_set_PLTE(png, info, palette, 16);
    // tRNS gives each of the 16 palette entries its own alpha.
    png_set_tRNS(png, info, alpha, 16, nullptr);
  }
  // libpng needs this order: header chunks, then all rows, then the end chunk. png_write_image
  // does the Adam7 passes itself when the header asks for interlacing.
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
}

// libpng jumps back here on an error; nothing in this frame needs a destructor.
bool write_guarded(png_structp png, png_infop info, const png_layout& l, png_bytepp rows) {
  // setjmp returns non-zero only when libpng jumps back after an error, which becomes false here.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  write(png, info, l, rows);
  return true;
}

}  // namespace

std::vector<uint8_t> write_png(const png_layout& layout) {
  std::vector<uint8_t> out;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png_bytep> pointers;
  for (int y = 0; y < layout.height; ++y) rows.push_back(make_row(layout, y));
  // Row pointers are taken only after every row exists.
  for (auto& row : rows) pointers.push_back(row.data());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // Each step runs only if the one before it succeeded. png_destroy_write_struct takes both
  // pointers and frees whichever were created.
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info != nullptr) png_set_write_fn(png, &out, append, no_flush);
  const bool written = info != nullptr && write_guarded(png, info, layout, pointers.data());
  png_destroy_write_struct(&png, &info);
  // The exception is thrown only after libpng's structures have been freed.
  if (!written) throw std::runtime_error("libpng refused the test image");
  return out;
}

}  // namespace imaging_test
