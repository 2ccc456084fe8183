// PNG files of the kinds our own encoder does not write (16 bits a sample, a palette with
// transparency, interlacing), through libpng's full writer.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging_test {

struct png_layout {
  int width;
  int height;
  int colour_type;  // PNG_COLOR_TYPE_*
  int bit_depth;
  bool interlaced;
};

// A file whose samples vary with the position, so that rows and passes out of place show; a
// palette file gets a palette of 16 colours whose alpha runs from clear to opaque.
std::vector<uint8_t> write_png(const png_layout& layout);

}  // namespace imaging_test
