#include <algorithm>
#include <initializer_list>

#include "codecs.h"
#include "image_codec.h"

namespace imaging {
namespace {

bool starts_with(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

namespace detail {

bool acceptable_size(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= (1 << 20) && height <= (1 << 20) &&
         width * height <= kMaxDecodedPixels;
}

}  // namespace detail

file_format sniff_format(std::span<const uint8_t> bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return file_format::png;
  if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return file_format::jpeg;
  if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42})) return file_format::tiff;
  if (starts_with(bytes, {'G', 'I', 'F', '8'})) return file_format::gif;
  if (starts_with(bytes, {'B', 'M'})) return file_format::bmp;
  return file_format::unknown;
}

std::optional<image> decode_image(std::span<const uint8_t> bytes) {
  try {
    switch (sniff_format(bytes)) {
      case file_format::png: return detail::decode_png(bytes);
      case file_format::jpeg: return detail::decode_jpeg(bytes);
      case file_format::tiff: return detail::decode_tiff(bytes);
      case file_format::gif: return detail::decode_gif(bytes);
      case file_format::bmp: return detail::decode_bmp(bytes);
      case file_format::unknown: break;
    }
  } catch (...) {
    // Any failure inside a decoder means the bytes are no usable image.
  }
  return std::nullopt;
}

HBITMAP decode_to_bitmap(std::span<const uint8_t> bytes) {
  const auto decoded = decode_image(bytes);
  return decoded ? bitmap_from_image(*decoded) : nullptr;
}

HBITMAP bitmap_over_background(const image& source, uint32_t background_argb) {
  HBITMAP bitmap = create_bitmap(source.width, source.height, 0);
  if (bitmap == nullptr) return nullptr;
  for (int32_t y = 0; y < source.height; ++y)
    for (int32_t x = 0; x < source.width; ++x)
      bitmap->argb[static_cast<std::size_t>(y) * source.width + x] =
          composite_over(source.argb_at(x, y), background_argb & 0xFFFFFFu);
  return bitmap;
}

HBITMAP bitmap_over_background(std::span<const uint8_t> bytes, uint32_t background_argb) {
  const auto decoded = decode_image(bytes);
  return decoded ? bitmap_over_background(*decoded, background_argb) : nullptr;
}

}  // namespace imaging
