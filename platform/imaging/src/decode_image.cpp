/*
 * Picks a decoder from a file's leading bytes and decodes into an argb32 image. decode_image hands
 * an image_sink to decode_into, which sniffs the format, calls the matching decoder and turns any
 * exception into false. The decoder asks the sink for storage and may report a resolution. On
 * success, take attaches that resolution to the image. acceptable_size is the common limit the
 * decoders check before they allocate.
 */
#include <algorithm>
#include <initializer_list>
#include <new>

#include "codecs.h"
#include "image_codec.h"

namespace imaging {
namespace {

// Fewer bytes than the prefix never match.
bool starts_with(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Decodes into an argb32 image of the file's resolution.
class image_sink final : public detail::pixel_sink {
 public:
  // A second call replaces the image; when make_image throws, the sink holds no image and the
  // decoder sees nullptr.
  uint8_t* storage(int32_t width, int32_t height) noexcept override {
    try {
      image_ = make_image(width, height, pixel_format::argb32);
      return image_->pixels.data();
    } catch (...) {
      image_.reset();
      return nullptr;
    }
  }
  void resolution(double dpi_x, double dpi_y) noexcept override {
    dpi_x_ = dpi_x;
    dpi_y_ = dpi_y;
  }
  // Attaches the last reported resolution, or 96 dpi when none was reported.
  std::optional<image> take() {
    if (image_) {
      image_->dpi_x = dpi_x_;
      image_->dpi_y = dpi_y_;
    }
    return std::move(image_);
  }

 private:
  std::optional<image> image_;
  double dpi_x_ = 96.0;
  double dpi_y_ = 96.0;
};

}  // namespace

namespace detail {

// Each side may be at most 2^20 and the product at most kMaxDecodedPixels; int64_t keeps width *
// height from overflowing, since 2^20 * 2^20 is only 2^40.
bool acceptable_size(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= (1 << 20) && height <= (1 << 20) &&
         width * height <= kMaxDecodedPixels;
}

bool decode_into(std::span<const uint8_t> bytes, pixel_sink& sink) {
  try {
    // An unknown format breaks out and returns false.
    switch (sniff_format(bytes)) {
      case file_format::png: return decode_png(bytes, sink);
      case file_format::jpeg: return decode_jpeg(bytes, sink);
      case file_format::tiff: return decode_tiff(bytes, sink);
      case file_format::gif: return decode_gif(bytes, sink);
      case file_format::bmp: return decode_bmp(bytes, sink);
      case file_format::unknown: break;
    }
  } catch (...) {
    // Any failure inside a decoder means the bytes are no usable image.
  }
  return false;
}

}  // namespace detail

// Checked in turn: PNG's eight-byte signature, JPEG's start marker, TIFF in either byte order,
// then GIF and BM.
file_format sniff_format(std::span<const uint8_t> bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return file_format::png;
  if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return file_format::jpeg;
  if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42})) return file_format::tiff;
  if (starts_with(bytes, {'G', 'I', 'F', '8'})) return file_format::gif;
  if (starts_with(bytes, {'B', 'M'})) return file_format::bmp;
  return file_format::unknown;
}

std::optional<image> decode_image(std::span<const uint8_t> bytes) {
  image_sink sink;
  // A failed decode drops whatever storage the sink made.
  if (!detail::decode_into(bytes, sink)) return std::nullopt;
  return sink.take();
}

}  // namespace imaging
