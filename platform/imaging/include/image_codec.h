// Decoding of image files held in memory (PNG, JPEG, TIFF, GIF, BMP, recognised by their first
// bytes) and the encoders of the five formats, as GDI+ offers them to the system.
// Decoders return nothing for bytes that are no image they can read; they never throw.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bitmap_handle.h"
#include "image.h"

namespace imaging {

// Images larger than this many pixels are refused by the decoders.
inline constexpr int64_t kMaxDecodedPixels = int64_t{1} << 24;

enum class file_format { unknown, png, jpeg, tiff, gif, bmp };

file_format sniff_format(std::span<const uint8_t> bytes);

// The first image in the bytes as argb32 (first frame of a GIF, first directory of a TIFF),
// with the file's resolution when it has one.
std::optional<image> decode_image(std::span<const uint8_t> bytes);

// The decoded image as a new bitmap with its alpha kept; nullptr when the bytes are no image.
// The file is decoded straight into the bitmap's pixels.
HBITMAP decode_to_bitmap(std::span<const uint8_t> bytes);

// A new opaque bitmap of the image composited over the background colour (its alpha is ignored),
// as GDI+ makes a bitmap handle from an image; nullptr when it cannot be made.
HBITMAP bitmap_over_background(const image& source, uint32_t background_argb);

// Why a bitmap was not made from a file's bytes.
enum class bitmap_failure { none, no_image, no_memory };

// The same for an image file, decoded straight into the bitmap's pixels and composited where
// they lie: the pixels equal those of decode_image followed by the overload above, at the cost
// of one image instead of two.
HBITMAP bitmap_over_background(std::span<const uint8_t> bytes, uint32_t background_argb);
HBITMAP bitmap_over_background(std::span<const uint8_t> bytes, uint32_t background_argb, bitmap_failure& failure);

// Encoders. They throw std::runtime_error when the library refuses the image and std::bad_alloc
// when memory is short. Resolutions come from the image's dpi fields.
std::vector<uint8_t> encode_png(const image& source);
std::vector<uint8_t> encode_bmp(const image& source);
std::vector<uint8_t> encode_jpeg(const image& source, int quality);
std::vector<uint8_t> encode_gif(const image& source);

// libtiff's own compression numbers (COMPRESSION_*); 0 picks LZW, or CCITT group 4 at 1 bit.
std::vector<uint8_t> encode_tiff(const image& source, int libtiff_compression);

// A bitmap as PNG (straight alpha kept), for dumping what a display holds.
std::vector<uint8_t> encode_png(const HBITMAP__& bitmap);

}  // namespace imaging
