#include <png.h>

#include <cstring>

#include "codecs.h"

namespace imaging::detail {
namespace {

uint32_t big_endian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The simplified reader does not report pHYs; the chunk sits before the image data.
void read_resolution(std::span<const uint8_t> bytes, pixel_sink& sink) {
  std::size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const uint32_t length = big_endian(bytes.data() + at);
    const uint8_t* type = bytes.data() + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0 || length > bytes.size() - at - 8) return;
    if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
      const uint8_t* data = type + 4;
      if (data[8] == 1) sink.resolution(big_endian(data) * 0.0254, big_endian(data + 4) * 0.0254);
      return;
    }
    at += 12 + std::size_t{length};
  }
}

}  // namespace

bool decode_png(std::span<const uint8_t> bytes, pixel_sink& sink) {
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&info, bytes.data(), bytes.size())) return false;
  const auto width = static_cast<int32_t>(info.width), height = static_cast<int32_t>(info.height);
  uint8_t* pixels = acceptable_size(info.width, info.height) ? sink.storage(width, height) : nullptr;
  if (pixels == nullptr) {
    png_image_free(&info);
    return false;
  }
  // BGRA bytes are the sink's pixels; the simplified reader hands out straight (not premultiplied) alpha.
  info.format = PNG_FORMAT_BGRA;
  if (!png_image_finish_read(&info, nullptr, pixels, static_cast<png_int_32>(sink_stride(width)), nullptr)) {
    png_image_free(&info);
    return false;
  }
  read_resolution(bytes, sink);
  return true;
}

}  // namespace imaging::detail
