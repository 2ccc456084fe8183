// The per-format decoders behind decode_image and the bitmap handles made from file bytes.
// Each writes into the sink's storage and returns false for bytes it cannot read; the storage
// is then the caller's to discard.
#pragma once

#include <cstdint>
#include <span>

#include "pixel_sink.h"

namespace imaging::detail {

bool decode_png(std::span<const uint8_t> bytes, pixel_sink& sink);
bool decode_jpeg(std::span<const uint8_t> bytes, pixel_sink& sink);
bool decode_tiff(std::span<const uint8_t> bytes, pixel_sink& sink);
bool decode_gif(std::span<const uint8_t> bytes, pixel_sink& sink);
bool decode_bmp(std::span<const uint8_t> bytes, pixel_sink& sink);

// The decoder for the format the first bytes name; false for bytes no decoder reads. Never throws.
bool decode_into(std::span<const uint8_t> bytes, pixel_sink& sink);

// True when a decoder may allocate an image of this size.
bool acceptable_size(int64_t width, int64_t height);

}  // namespace imaging::detail
