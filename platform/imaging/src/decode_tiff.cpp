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

bool decode_tiff(std::span<const uint8_t> bytes, pixel_sink& sink) {
  tiff_memory memory;
  memory.view = bytes;
  tiff_ptr tiff = open_tiff(memory, "rm");
  if (!tiff) return false;
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!acceptable_size(width, height)) return false;
  char message[1024];
  if (!TIFFRGBAImageOK(tiff.get(), message)) return false;
  uint8_t* pixels = sink.storage(static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (pixels == nullptr) return false;
  // libtiff's raster has the storage's size and alignment: it is read in place and then turned
  // into straight ARGB pixel by pixel, so that no second image is needed.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(pixels), ORIENTATION_TOPLEFT, 0))
    return false;
  const std::size_t count = std::size_t{width} * height;
  for (uint8_t* p = pixels; p != pixels + 4 * count; p += 4) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, p, 4);
    pixel = straight_argb(pixel);
    std::memcpy(p, &pixel, 4);
  }
  sink.resolution(dots_per_inch(tiff.get(), TIFFTAG_XRESOLUTION), dots_per_inch(tiff.get(), TIFFTAG_YRESOLUTION));
  return true;
}

}  // namespace imaging::detail
