// The per-format decoders behind decode_image.
#pragma once

#include <optional>
#include <span>

#include "image.h"

namespace imaging::detail {

std::optional<image> decode_png(std::span<const uint8_t> bytes);
std::optional<image> decode_jpeg(std::span<const uint8_t> bytes);
std::optional<image> decode_tiff(std::span<const uint8_t> bytes);
std::optional<image> decode_gif(std::span<const uint8_t> bytes);
std::optional<image> decode_bmp(std::span<const uint8_t> bytes);

// True when a decoder may allocate an image of this size.
bool acceptable_size(int64_t width, int64_t height);

}  // namespace imaging::detail
