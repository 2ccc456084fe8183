/*
 * Decodes the in-memory image file once, at construction, and on each request draws that kept
 * image over a background colour into a new bitmap handle.
 */
#include "pads/pad_bitmap.hpp"

#include "image_codec.h"

namespace websocket::applications::vtpadserver {

pad_bitmap::pad_bitmap(std::span<const uint8_t> file) : image_(imaging::decode_image(file)) {}

HBITMAP pad_bitmap::to_hbitmap(uint32_t background_rgb) const {
  if (!image_) return nullptr;
  return imaging::bitmap_over_background(*image_, background_rgb);
}

}  // namespace websocket::applications::vtpadserver
