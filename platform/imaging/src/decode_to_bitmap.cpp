// Bitmap handles made from image files: the decoder writes straight into the handle's pixels,
// which are then composited where they lie, so a file costs one image and not two.
#include <cstring>

#include "codecs.h"
#include "image_codec.h"

namespace imaging {
namespace {

static_assert(sizeof(uint32_t) == 4, "ARGB words in little-endian memory are the sink's B, G, R, A bytes");

// Decodes into a new bitmap handle, which it deletes unless the caller takes it.
class handle_sink final : public detail::pixel_sink {
 public:
  handle_sink() = default;
  handle_sink(const handle_sink&) = delete;
  handle_sink& operator=(const handle_sink&) = delete;
  ~handle_sink() {
    if (bitmap_ != nullptr) delete_bitmap(bitmap_);
  }

  uint8_t* storage(int32_t width, int32_t height) noexcept override {
    if (bitmap_ != nullptr) delete_bitmap(bitmap_);
    bitmap_ = create_bitmap(width, height, 0);
    refused_ = bitmap_ == nullptr;
    return bitmap_ != nullptr ? reinterpret_cast<uint8_t*>(bitmap_->argb.data()) : nullptr;
  }
  // A bitmap handle keeps no resolution.
  void resolution(double, double) noexcept override {}

  bool refused() const { return refused_; }
  HBITMAP take() {
    HBITMAP taken = bitmap_;
    bitmap_ = nullptr;
    return taken;
  }

 private:
  HBITMAP bitmap_ = nullptr;
  bool refused_ = false;
};

HBITMAP decode_to_handle(std::span<const uint8_t> bytes, bitmap_failure& failure) {
  handle_sink sink;
  if (!detail::decode_into(bytes, sink)) {
    failure = sink.refused() ? bitmap_failure::no_memory : bitmap_failure::no_image;
    return nullptr;
  }
  failure = bitmap_failure::none;
  return sink.take();
}

}  // namespace

HBITMAP decode_to_bitmap(std::span<const uint8_t> bytes) {
  bitmap_failure failure = bitmap_failure::none;
  return decode_to_handle(bytes, failure);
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

HBITMAP bitmap_over_background(std::span<const uint8_t> bytes, uint32_t background_argb, bitmap_failure& failure) {
  HBITMAP bitmap = decode_to_handle(bytes, failure);
  if (bitmap == nullptr) return nullptr;
  for (uint32_t& pixel : bitmap->argb) pixel = composite_over(pixel, background_argb & 0xFFFFFFu);
  return bitmap;
}

HBITMAP bitmap_over_background(std::span<const uint8_t> bytes, uint32_t background_argb) {
  bitmap_failure failure = bitmap_failure::none;
  return bitmap_over_background(bytes, background_argb, failure);
}

}  // namespace imaging
