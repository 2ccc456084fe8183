/*
 * Lists the available image encoders and saves an image through one of them. image_encoders
 * reports each kind with its MIME type and an identifier from id_of. save_image finds the kind
 * whose identifier matches. encode then checks the parameters against that kind and dispatches to
 * the format's encoder. save_image turns every exception into a status code, so nothing is thrown
 * out of it.
 */
#include "image_encoders.h"

#include <tiffio.h>

#include <optional>
#include <stdexcept>

#include "image_codec.h"

namespace imaging {
namespace {

enum class kind { tiff, png, bmp, jpeg, gif };

// Identifiers of this layer's own: one fixed pattern with the kind in the first byte.
codec_id id_of(kind k) {
  codec_id id{0x00, 0x5A, 0x11, 0xE0, 0x7C, 0x0D, 0x4E, 0x21, 0x9A, 0x10, 0x56, 0x54, 0x50, 0x41, 0x44, 0x00};
  // Byte 0 becomes the enumerator plus one (tiff 1, png 2, bmp 3, jpeg 4, gif 5); the other 15
  // bytes are the same for every kind.
  id[0] = static_cast<uint8_t>(static_cast<int>(k) + 1);
  return id;
}

// This order is the order image_encoders reports and save_image searches.
constexpr std::pair<kind, const char*> kEncoders[] = {
    {kind::tiff, "image/tiff"}, {kind::png, "image/png"}, {kind::bmp, "image/bmp"},
    {kind::jpeg, "image/jpeg"}, {kind::gif, "image/gif"},
};

struct tiff_settings {
  int compression = 0;  // libtiff's number; 0: the format's default
  // Left empty, the source's depth is kept.
  std::optional<pixel_format> depth;
};

int libtiff_compression(int32_t gdiplus_value) {
  switch (gdiplus_value) {
    case kEncoderValueCompressionLZW: return COMPRESSION_LZW;
    case kEncoderValueCompressionCCITT3: return COMPRESSION_CCITTFAX3;
    case kEncoderValueCompressionCCITT4: return COMPRESSION_CCITTFAX4;
    case kEncoderValueCompressionRle: return COMPRESSION_CCITTRLE;
    case kEncoderValueCompressionNone: return COMPRESSION_NONE;
    // Thrown as invalid_argument so that save_image reports invalid_parameter.
    default: throw std::invalid_argument("unknown compression value");
  }
}

pixel_format depth_format(int32_t bits) {
  switch (bits) {
    case 1: return pixel_format::indexed1;
    case 24: return pixel_format::rgb24;
    case 32: return pixel_format::argb32;
    default: throw std::invalid_argument("unsupported colour depth");
  }
}

int32_t single_value(const encoder_parameter& parameter) {
  // Every parameter must carry exactly one Long, whatever its id.
  if (parameter.type != kEncoderParameterValueTypeLong || parameter.values.size() != 1)
    throw std::invalid_argument("encoder parameter is not one Long");
  return parameter.values.front();
}

std::vector<uint8_t> encode(kind k, const image& source, std::span<const encoder_parameter> parameters) {
  tiff_settings tiff;
  // The JPEG quality used when no quality parameter is passed.
  int quality = 75;
  for (const auto& parameter : parameters) {
    const int32_t value = single_value(parameter);
    switch (parameter.id) {
      case encoder_parameter_id::compression:
        // A parameter that does not apply to the chosen kind is refused, not ignored; a repeated
        // parameter keeps its last value.
        if (k != kind::tiff) throw std::invalid_argument("compression applies to TIFF only");
        tiff.compression = libtiff_compression(value);
        break;
      case encoder_parameter_id::color_depth:
        if (k != kind::tiff) throw std::invalid_argument("colour depth applies to TIFF only");
        tiff.depth = depth_format(value);
        break;
      case encoder_parameter_id::quality:
        if (k != kind::jpeg || value < 0 || value > 100) throw std::invalid_argument("bad quality");
        quality = value;
        break;
    }
  }
  switch (k) {
    case kind::tiff: {
      // An opaque 32-bit image asked for at 32 bits keeps its (full) alpha channel.
      const bool same_depth = !tiff.depth || bits_per_pixel(*tiff.depth) == bits_per_pixel(source.format);
      // Equal bit counts mean no conversion, except that rgb32 becomes argb32 with every alpha at
      // 255. Any other requested depth is converted, so depth 1 on a colour image thresholds it to
      // 1-bit.
      if (same_depth) return encode_tiff(source.format == pixel_format::rgb32 ? convert_image(source, pixel_format::argb32) : source, tiff.compression);
      return encode_tiff(convert_image(source, *tiff.depth), tiff.compression);
    }
    case kind::png: return encode_png(source);
    case kind::bmp: return encode_bmp(source);
    case kind::jpeg: return encode_jpeg(source, quality);
    case kind::gif: return encode_gif(source);
  }
  // Reached only for a kind outside the enumerators.
  throw std::logic_error("unknown encoder");
}

}  // namespace

std::vector<codec_info> image_encoders() {
  std::vector<codec_info> list;
  for (const auto& [k, mime] : kEncoders) list.push_back({id_of(k), mime});
  return list;
}

status save_image(const image& source, const codec_id& encoder, std::span<const encoder_parameter> parameters,
                  std::vector<uint8_t>& out) noexcept {
  try {
    for (const auto& [k, mime] : kEncoders) {
      if (id_of(k) != encoder) continue;
      // out is replaced only after encoding succeeds; on any failure it keeps its earlier
      // contents.
      out = encode(k, source, parameters);
      return status::ok;
    }
    // The identifier matches no encoder.
    return status::file_not_found;
  } catch (const std::bad_alloc&) {
    return status::out_of_memory;
  } catch (const std::invalid_argument&) {
    return status::invalid_parameter;
  } catch (const std::length_error&) {
    return status::value_overflow;
  } catch (...) {
    // Any other exception, such as an encoder's runtime_error, becomes generic_error.
    return status::generic_error;
  }
}

}  // namespace imaging
