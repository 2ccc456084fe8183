// Where a decoder puts the image it reads. Once the decoder knows the size it asks for storage,
// zero-filled (transparent black), and writes straight ARGB pixels into it: B, G, R, A bytes,
// rows top-down, 4 * width bytes a row, no padding. Whose storage that is, an image's or a bitmap
// handle's, is the sink's: a decoder makes no image of its own, so the pixels exist once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging::detail {

class pixel_sink {
 public:
  // Storage for width x height pixels, asked for once and aligned for 32-bit words (a reader
  // may fill it as such); nullptr when it cannot be had, which fails the decoding.
  virtual uint8_t* storage(int32_t width, int32_t height) noexcept = 0;
  // The file's resolution in dots per inch, when it has one; may come before or after storage.
  virtual void resolution(double dpi_x, double dpi_y) noexcept = 0;

 protected:
  ~pixel_sink() = default;
};

// Bytes in one row of the storage.
inline std::size_t sink_stride(int32_t width) { return std::size_t{4} * static_cast<std::size_t>(width); }

}  // namespace imaging::detail
