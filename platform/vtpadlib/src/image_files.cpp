/*
 * Encodes a display memory as an image file. The file type indexes the imaging layer's encoder
 * list, the memory's pixels are converted to 24-bit RGB, and the encoder parameters chosen for
 * that type go to the save. An out-of-range type throws invalid_parameter, and a failed save
 * throws failed.
 */
#include "image_files.h"

#include "error_codes.h"
#include "image.h"
#include "image_encoders.h"

namespace vtpadsim {

namespace {

// The encoders' parameters as the signature images use them: LZW for TIFF, quality 75 for JPEG.
std::vector<imaging::encoder_parameter> parameters_for(int32_t file_type) {
  using imaging::encoder_parameter;
  using imaging::encoder_parameter_id;
  if (file_type == tiff_file) {
    return {encoder_parameter{encoder_parameter_id::compression, imaging::kEncoderParameterValueTypeLong,
                              {imaging::kEncoderValueCompressionLZW}},
            encoder_parameter{encoder_parameter_id::color_depth, imaging::kEncoderParameterValueTypeLong, {24}}};
  }
  if (file_type == jpeg_file) {
    return {encoder_parameter{encoder_parameter_id::quality, imaging::kEncoderParameterValueTypeLong, {75}}};
  }
  // PNG, BMP, GIF and any other type pass no parameters and get the encoder's defaults.
  return {};
}

}  // namespace

std::vector<uint8_t> encode_memory(const display_memory& memory, int32_t file_type) {
  const auto encoders = imaging::image_encoders();
  // The type is used directly as an index into the encoder list, so it is checked against that
  // list's size before use.
  if (file_type < 0 || static_cast<std::size_t>(file_type) >= encoders.size()) {
    throw error(invalid_parameter, "file type");
  }
  const imaging::image picture =
      imaging::convert_image(imaging::image_from_bitmap(memory.pixels()), imaging::pixel_format::rgb24);
  const auto parameters = parameters_for(file_type);
  std::vector<uint8_t> file;
  if (imaging::save_image(picture, encoders[static_cast<std::size_t>(file_type)].clsid, parameters, file) !=
      imaging::status::ok) {
    throw error(failed, "encoding");
  }
  return file;
}

}  // namespace vtpadsim
