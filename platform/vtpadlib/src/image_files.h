// Image files of what the pad shows, encoded by the imaging layer.
#pragma once

#include <cstdint>
#include <vector>

#include "display_memory.h"

namespace vtpadsim {

// File types as the signature utilities number them.
enum image_file_type : int32_t { tiff_file = 0, png_file = 1, bmp_file = 2, jpeg_file = 3, gif_file = 4 };

// The memory as a 24-bit image file; throws error(invalid_parameter) for another file type.
std::vector<uint8_t> encode_memory(const display_memory& memory, int32_t file_type);

}  // namespace vtpadsim
