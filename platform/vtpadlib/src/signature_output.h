// The captured signature as the signature utilities express it: SignData and images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "virtual_pad.h"

namespace vtpadsim {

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

  bool operator==(const image_request&) const = default;
};

// Everything of the pad and its capture that the signature's data and images are made from:
// two equal ones give the same bytes.
struct captured_signature {
  int32_t pad_type;
  int32_t display_width;
  int32_t display_height;
  double display_resolution;
  int32_t sensor_width;
  int32_t sensor_height;
  int32_t max_pressure;
  int32_t sample_rate_mode;
  std::string serial;
  std::string timestamp;
  std::vector<captured_point> points;

  bool operator==(const captured_signature&) const = default;
};

captured_signature capture_of(const virtual_pad& pad);

// An image file of the captured signature; empty when no point was captured.
std::vector<uint8_t> render_signature(const captured_signature& signature, const image_request& request);

// How many images render_signature has made in this process.
int32_t signature_images_rendered();

}  // namespace vtpadsim
