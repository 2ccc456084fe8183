/*
 * Checks the list of image encoders and that save_image checks encoder parameters against the
 * chosen encoder and the source image. Each table row names a source image, an encoder found by
 * MIME type, a parameter list and the status save_image must return. Rows expected to succeed must
 * also leave bytes that decode_image accepts.
 */
#include <gtest/gtest.h>

#include "image_codec.h"
#include "image_encoders.h"

namespace {

using imaging::encoder_parameter;
using imaging::encoder_parameter_id;
using imaging::status;

// An unknown MIME type records a non-fatal failure and returns a value-initialised codec_id, so
// the table still builds and only the row using it fails.
imaging::codec_id encoder_for(const std::string& mime) {
  for (const auto& info : imaging::image_encoders())
    if (info.mime_type == mime) return info.clsid;
  ADD_FAILURE() << "no encoder " << mime;
  return {};
}

// The order of image_encoders is checked as well as the set of MIME types.
TEST(ImagingEncoders, ListsFiveEncodersInOrder) {
  std::vector<std::string> mimes;
  for (const auto& info : imaging::image_encoders()) mimes.push_back(info.mime_type);
  EXPECT_EQ(mimes, (std::vector<std::string>{"image/tiff", "image/png", "image/bmp", "image/jpeg", "image/gif"}));
}

TEST(ImagingEncoders, ParametersAreCheckedAndStatusesReported) {
  const imaging::image rgb = imaging::make_image(4, 4, imaging::pixel_format::rgb24);
  const imaging::image mono = imaging::make_image(4, 4, imaging::pixel_format::indexed1);
  struct row {
    const char* name;
    const imaging::image* source;
    imaging::codec_id encoder;
    std::vector<encoder_parameter> parameters;
    status expected;
  };
  // The second field of a parameter is its value type. The rows expect type 4 to pass and type 3
  // with the same value 75 to be refused, so the type is checked as well as the range (101 is over
  // the quality limit). CCITT4 is accepted on the 1-bit image and refused on RGB.
  const row rows[] = {
      {"tiff lzw 24", &rgb, encoder_for("image/tiff"),
       {{encoder_parameter_id::compression, 4, {imaging::kEncoderValueCompressionLZW}},
        {encoder_parameter_id::color_depth, 4, {24}}}, status::ok},
      {"tiff ccitt4 1", &mono, encoder_for("image/tiff"),
       {{encoder_parameter_id::compression, 4, {imaging::kEncoderValueCompressionCCITT4}},
        {encoder_parameter_id::color_depth, 4, {1}}}, status::ok},
      {"tiff ccitt4 on colour", &rgb, encoder_for("image/tiff"),
       {{encoder_parameter_id::compression, 4, {imaging::kEncoderValueCompressionCCITT4}}}, status::invalid_parameter},
      {"tiff unknown compression", &rgb, encoder_for("image/tiff"),
       {{encoder_parameter_id::compression, 4, {99}}}, status::invalid_parameter},
      {"jpeg quality 75", &rgb, encoder_for("image/jpeg"), {{encoder_parameter_id::quality, 4, {75}}}, status::ok},
      {"jpeg quality 101", &rgb, encoder_for("image/jpeg"), {{encoder_parameter_id::quality, 4, {101}}},
       status::invalid_parameter},
      {"quality not a Long", &rgb, encoder_for("image/jpeg"), {{encoder_parameter_id::quality, 3, {75}}},
       status::invalid_parameter},
      {"png plain", &mono, encoder_for("image/png"), {}, status::ok},
      {"unknown encoder", &rgb, imaging::codec_id{}, {}, status::file_not_found},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The output starts with three stray bytes, so stale contents left in front of the encoded
    // data would show up in the decode check.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(imaging::save_image(*r.source, r.encoder, r.parameters, out), r.expected);
    if (r.expected == status::ok) {
      EXPECT_TRUE(imaging::decode_image(out).has_value());
    }
  }
}

}  // namespace
