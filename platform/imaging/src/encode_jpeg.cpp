/*
 * Encodes an image as JPEG through libjpeg, writing to memory. The source is first converted to
 * 24-bit rows. write_jpeg makes every libjpeg call under a setjmp that encode_jpeg sets, and the
 * installed error hook jumps back to that point on failure. The library allocates the output
 * buffer, and encode_jpeg copies it into a vector before freeing it.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "image_codec.h"
#include "jpeg_error.h"

namespace imaging {
namespace {

UINT16 density(double dpi) {
  // Rounds and clamps the dpi into the 16-bit JFIF density field: 0 or a negative dpi gives 1,
  // 96.4 gives 96, and anything above 65535 gives 65535.
  return static_cast<UINT16>(std::clamp<long>(std::lround(dpi), 1, 65535));
}

bool write_jpeg(jpeg_compress_struct& info, const image& opaque, int quality, unsigned char*& buffer,
                unsigned long& size) {
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(opaque.width);
  info.image_height = static_cast<JDIMENSION>(opaque.height);
  info.input_components = 3;
  // Matches the B, G, R byte order of rgb24 rows, so scanlines go in without swapping.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.write_JFIF_header = TRUE;
  // Unit 1 means the densities below are in dots per inch.
  info.density_unit = 1;
  info.X_density = density(opaque.dpi_x);
  info.Y_density = density(opaque.dpi_y);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(opaque.row(static_cast<int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

std::vector<uint8_t> encode_jpeg(const image& source, int quality) {
  // JPEG has no alpha: transparent parts come out white, as the strokes would look on paper.
  const image opaque = convert_image(source, pixel_format::rgb24);
  jpeg_compress_struct info{};
  detail::jpeg_error_jump error;
  info.err = detail::install_jpeg_error_jump(error);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // volatile so that its value can be relied on after a longjmp; it stays false when libjpeg jumps
  // out.
  volatile bool ok = false;
  if (setjmp(error.jump) == 0) ok = write_jpeg(info, opaque, std::clamp(quality, 0, 100), buffer, size);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out;
  if (ok && buffer != nullptr) {
    try {
      out.assign(buffer, buffer + size);
    } catch (...) {
      // The buffer came from the library's allocator, so it is released here before the exception
      // leaves.
      std::free(buffer);
      throw;
    }
  }
  std::free(buffer);
  if (!ok) throw std::runtime_error("JPEG encoding failed");
  return out;
}

}  // namespace imaging
