// The signature image drawn the slow, plain way: the strokes smoothed, then one circle for each
// step of each run, every circle drawn whole over what is there, pixel by pixel. The fast
// renderer leaves out, holds back and reorders circles; its images must equal these exactly.
#ifndef VTPAD_TESTS_SIGUTILS_REFERENCE_IMAGE_H
#define VTPAD_TESTS_SIGUTILS_REFERENCE_IMAGE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "data/signature_data.h"
#include "image.h"

namespace reference_image {

struct Pixels {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint32_t> argb;  // rows top-down; at 1 bit, ink is 0xFF000000 and paper 0xFFFFFFFF

  uint32_t At(int64_t x, int64_t y) const { return argb[static_cast<std::size_t>(y * width + x)]; }
};

// The image before encoding, as RenderImage draws it from a signature it accepts: at 1 bit any
// circle is ink; at 24 bits circles are anti-aliased with 0x80 and aliased without, in the pen
// colour (COLORREF) lightened by their shade. Nothing when drawing it would take more than
// nMostPixels pixel visits (every step costs one, every circle the pixels of its box in the
// image), or when a circle is so far out or so wide (beyond 10^9 pixels) that its pixels are no
// longer reckoned reliably in doubles.
std::optional<Pixels> Draw(const CSignatureData& signature, double dResolution, int32_t nWidth, int32_t nHeight,
                           int32_t nBitsPerPixel, int32_t nPenWidth, DWORD crPen, int32_t nOptions,
                           int64_t nMostPixels = INT64_MAX);

// A pixel of a rendered image as Draw gives it: at 1 bit, ink (palette entry 0, the pen
// colour) as 0xFF000000 and paper as 0xFFFFFFFF, whatever the palette holds.
uint32_t PixelOf(const imaging::image& image, int32_t x, int32_t y);

}  // namespace reference_image

#endif
