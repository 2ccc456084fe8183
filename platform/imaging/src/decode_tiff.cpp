#include <algorithm>
#include <cstring>

#include "codecs.h"
#include "tiff_memory.h"

namespace imaging::detail {
namespace {

double dots_per_inch(TIFF* tiff, ttag_t tag) {
  float value = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tiff, tag, &value) || !(value > 0)) return 96.0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  return unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
}

// libtiff's RGBA reader premultiplies; the system's bitmaps hold straight colour.
uint32_t straight_argb(uint32_t abgr) {
  const uint32_t a = TIFFGetA(abgr);
  uint32_t r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr);
  if (a != 255 && a != 0) {
    r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
    g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
    b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
  }
  return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

std::optional<image> decode_tiff(std::span<const uint8_t> bytes) {
  tiff_memory memory;
  memory.view = bytes;
  tiff_ptr tiff = open_tiff(memory, "rm");
  if (!tiff) return std::nullopt;
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!acceptable_size(width, height)) return std::nullopt;
  char message[1024];
  if (!TIFFRGBAImageOK(tiff.get(), message)) return std::nullopt;
  std::vector<uint32_t> raster(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    return std::nullopt;
  image result = make_image(static_cast<int32_t>(width), static_cast<int32_t>(height), pixel_format::argb32);
  result.dpi_x = dots_per_inch(tiff.get(), TIFFTAG_XRESOLUTION);
  result.dpi_y = dots_per_inch(tiff.get(), TIFFTAG_YRESOLUTION);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const uint32_t pixel = straight_argb(raster[i]);
    std::memcpy(result.pixels.data() + 4 * i, &pixel, 4);
  }
  return result;
}

}  // namespace imaging::detail
