/*
 * Decodes a JPEG with libjpeg into BGRA scanlines written straight into the sink's storage.
 * Library errors jump back through jpeg_error_jump to the setjmp in decode_jpeg, which destroys
 * the decompressor on both paths.
 */
#include "codecs.h"
#include "jpeg_error.h"

namespace imaging::detail {
namespace {

double dots_per_inch(const jpeg_decompress_struct& info, UINT16 density) {
  // Unit 1 is dots per inch and 2 is dots per centimetre; 0 gives only an aspect ratio, so 96 is
  // used.
  if (info.density_unit == 1) return density;
  if (info.density_unit == 2) return density * 2.54;
  return 96.0;
}

// Every C++ object the decoding touches belongs to the caller, so a longjmp skips no destructor.
bool read_jpeg(jpeg_decompress_struct& info, std::span<const uint8_t> bytes, pixel_sink& sink) {
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // Checked on the header's size before storage is asked for.
  if (!acceptable_size(info.image_width, info.image_height)) return false;
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const auto width = static_cast<int32_t>(info.output_width);
  uint8_t* pixels = sink.storage(width, static_cast<int32_t>(info.output_height));
  if (pixels == nullptr) return false;
  sink.resolution(dots_per_inch(info, info.X_density), dots_per_inch(info, info.Y_density));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + sink_stride(width) * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool decode_jpeg(std::span<const uint8_t> bytes, pixel_sink& sink) {
  jpeg_decompress_struct info{};
  jpeg_error_jump error;
  info.err = install_jpeg_error_jump(error);
  // Declared volatile so its value is defined after a longjmp; it stays false unless read_jpeg
  // returns.
  volatile bool ok = false;
  if (setjmp(error.jump) == 0) ok = read_jpeg(info, bytes, sink);
  jpeg_destroy_decompress(&info);
  return ok;
}

}  // namespace imaging::detail
