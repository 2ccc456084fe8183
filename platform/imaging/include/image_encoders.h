// The installed image encoders as GDI+ lists them (class identifier and MIME type) and saving an
// image with one of them and its parameters, with GDI+'s status values. Parameter values are
// GDI+'s; the stand-in maps them onto the libraries (GDI+ LZW, 2, is libtiff's COMPRESSION_LZW, 5).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image.h"

namespace imaging {

enum class status : int32_t {
  ok = 0,
  generic_error = 1,
  invalid_parameter = 2,
  out_of_memory = 3,
  object_busy = 4,
  insufficient_buffer = 5,
  not_implemented = 6,
  win32_error = 7,
  wrong_state = 8,
  aborted = 9,
  file_not_found = 10,
  value_overflow = 11,
  access_denied = 12,
  unknown_image_format = 13,
};

using codec_id = std::array<uint8_t, 16>;

struct codec_info {
  codec_id clsid{};
  std::string mime_type;
};

enum class encoder_parameter_id { compression, color_depth, quality };

inline constexpr uint32_t kEncoderParameterValueTypeLong = 4;

// GDI+'s EncoderValue numbers for the compression parameter.
inline constexpr int32_t kEncoderValueCompressionLZW = 2;
inline constexpr int32_t kEncoderValueCompressionCCITT3 = 3;
inline constexpr int32_t kEncoderValueCompressionCCITT4 = 4;
inline constexpr int32_t kEncoderValueCompressionRle = 5;
inline constexpr int32_t kEncoderValueCompressionNone = 6;

struct encoder_parameter {
  encoder_parameter_id id = encoder_parameter_id::quality;
  uint32_t type = kEncoderParameterValueTypeLong;
  std::vector<int32_t> values;
};

// TIFF, PNG, BMP, JPEG and GIF, in this order.
std::vector<codec_info> image_encoders();

// Encodes the image with the encoder of that class identifier into out (replaced). An unknown
// encoder gives file_not_found, a parameter of the wrong type or value invalid_parameter.
status save_image(const image& source, const codec_id& encoder, std::span<const encoder_parameter> parameters,
                  std::vector<uint8_t>& out) noexcept;

}  // namespace imaging
