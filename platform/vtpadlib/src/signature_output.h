// The captured signature as the signature utilities express it: SignData and images.
#pragma once

#include <cstdint>
#include <vector>

namespace vtpadsim {

class virtual_pad;

// SignData of the captured points; empty when no point was captured.
std::vector<uint8_t> build_sign_data(const virtual_pad& pad);

struct image_request {
  int32_t resolution;
  int32_t width;
  int32_t height;
  int32_t file_type;
  int32_t pen_width;
  int32_t pen_color;
  int32_t options;
};

// An image file of the captured signature; empty when no point was captured.
std::vector<uint8_t> render_signature(const virtual_pad& pad, const image_request& request);

}  // namespace vtpadsim
