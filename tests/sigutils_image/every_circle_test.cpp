// The renderer leaves out circles and parts of circles that later ones hide, holds circles back
// and draws them in another order; its images must still be exactly those of every circle drawn
// in full, one after another (reference_image.h), pixel for pixel, on 1-bit, anti-aliased and
// aliased images alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "image/signature_layout.h"
#include "image/signature_renderer.h"
#include "reference_image.h"
#include "signature_fixture.h"

namespace {

using sigutils_image_test::Polyline;
using sigutils_image_test::TestSignature;

struct Request {
  double dResolution;
  int32_t nWidth, nHeight;
  int32_t nBitsPerPixel;
  int32_t nPenWidth;
  DWORD crPen;
  int32_t nOptions;
};

testing::Message Describe(const Request& r) {
  return testing::Message() << r.nBitsPerPixel << " bits, pen " << r.nPenWidth << ", options 0x" << std::hex
                            << r.nOptions << std::dec << ", " << r.dResolution << " dpi, size " << r.nWidth << "x"
                            << r.nHeight << ", colour 0x" << std::hex << r.crPen;
}

// The number of pixels that differ from the reference; the first few are reported.
int64_t CompareWithEveryCircle(const CSignatureData& model, const Request& r) {
  const SignatureImage image =
      RenderImage(model, r.dResolution, r.nWidth, r.nHeight, r.nBitsPerPixel, r.nPenWidth, r.crPen, r.nOptions);
  const auto expected = reference_image::Draw(model, r.dResolution, r.nWidth, r.nHeight, r.nBitsPerPixel,
                                              r.nPenWidth, r.crPen, r.nOptions);
  if (!expected) {
    ADD_FAILURE() << "the reference cannot draw it";
    return -1;
  }
  EXPECT_EQ(image->width, expected->width);
  EXPECT_EQ(image->height, expected->height);
  if (image->width != expected->width || image->height != expected->height) return -1;
  int64_t nDifferent = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const uint32_t got = reference_image::PixelOf(*image, x, y), want = expected->At(x, y);
      if (got != want && ++nDifferent <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": 0x" << std::hex << got << " instead of 0x" << want;
    }
  return nDifferent;
}

int RightmostInk(const CSignatureData& model, int32_t nPenWidth) {
  const SignatureImage image = RenderImage(model, 100, 0, 0, 1, nPenWidth, 0, VTSIG_IMAGE_KEEP_SIZE);
  int right = -1;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      if (reference_image::PixelOf(*image, x, y) != 0xFFFFFFFFu) right = std::max(right, x);
  return right;
}

// A stroke that runs right and turns straight back: the circles at the turn reach furthest
// right, and a wider pen reaches further. At 30 samples a second the positions are not
// averaged, so the turn lies at x = 308.
TEST(SigImageEveryCircle, ASharpTurnKeepsTheInkOfEveryCircle) {
  const auto s = Polyline({{300, 240}, {308, 240}, {300, 240}, {300, 260}});
  s->model->m_dSampleRate = 30;
  for (const int32_t pen : {14, 16, 20, 64, -64})
    for (const int32_t bits : {1, 24})
      for (const int32_t options : {0x01, 0x81, 0x201, 0x281}) {
        const Request r{100, 0, 0, bits, pen, 0x203040, bits == 24 ? options : options & ~VTSIG_IMAGE_ANTIALIAS};
        SCOPED_TRACE(Describe(r));
        EXPECT_EQ(CompareWithEveryCircle(*s->model, r), 0);
      }
  EXPECT_EQ(RightmostInk(*s->model, 64), 339);
  EXPECT_LT(RightmostInk(*s->model, 14), RightmostInk(*s->model, 16));
  EXPECT_LT(RightmostInk(*s->model, 16), RightmostInk(*s->model, 20));
}

// Strokes that wander, turn sharply and come back over themselves, with pressures that swell,
// fade and jump; now and then written over again and again a few pixels aside, so that wide
// circles mostly lie on what later ones paint.
std::unique_ptr<TestSignature> RandomSignature(std::mt19937& random) {
  auto s = std::make_unique<TestSignature>();
  const double rates[] = {60, 125, 250, 500};
  s->model->m_dSampleRate = rates[random() % 4];
  std::uniform_real_distribution<double> unit(0, 1);
  const int nStrokes = 1 + static_cast<int>(random() % 3);
  for (int stroke = 0; stroke < nStrokes; ++stroke) {
    double x = 80 + 480 * unit(random), y = 60 + 360 * unit(random);
    double angle = 2 * std::numbers::pi * unit(random), pressure = 50 + 900 * unit(random);
    const int nPoints = 2 + static_cast<int>(random() % 40);
    for (int i = 0; i < nPoints; ++i) {
      s->Add(x, y, pressure);
      if (unit(random) < 0.25)
        angle += std::numbers::pi * (0.8 + 0.4 * unit(random));  // turns (almost) straight back
      else
        angle += 0.6 * (unit(random) - 0.5);
      const double step = unit(random) < 0.2 ? 0.3 * unit(random) : 25 * unit(random);
      x = std::clamp(x + step * std::cos(angle), 0.0, 640.0);
      y = std::clamp(y + step * std::sin(angle), 0.0, 480.0);
      pressure = unit(random) < 0.15 ? 20 + 1000 * unit(random) : std::clamp(pressure + 120 * (unit(random) - 0.5), 5.0, 1024.0);
    }
    s->PenUp();
  }
  if (random() % 4 == 0) {
    const std::vector<SignaturePoint> once = s->points;
    const int nAgain = 2 + static_cast<int>(random() % 12);
    for (int again = 1; again <= nAgain; ++again) {
      const double dx = 4 * (unit(random) - 0.5), dy = 4 * (unit(random) - 0.5);
      for (const SignaturePoint& point : once)
        if (point.p > 0)
          s->Add(point.x / 10 + dx, point.y / 10 + dy, point.p);
        else
          s->PenUp();
    }
  }
  return s;
}

// Pens from a pixel to far wider than the image, plain and shaded, at every image depth; sizes
// given and not, aligned any way.
Request RandomRequest(std::mt19937& random) {
  const int32_t pens[] = {0, 1, 2, 3, 5, 8, 13, 16, 24, 40, 64, 100, 250, 700, -1, -3, -8, -16, -40, -64, -150, -700};
  Request r{};
  r.nPenWidth = pens[random() % std::size(pens)];
  r.nOptions = static_cast<int32_t>(random() % 0x20);  // alignment and keeping the size
  if (random() % 3 == 0) r.nOptions |= VTSIG_IMAGE_WHOLE_DISPLAY;
  if (random() % 5 < 2) r.nOptions |= VTSIG_IMAGE_PRESSURE_WIDTH;
  switch (random() % 3) {
    case 0: r.nBitsPerPixel = 1; break;
    case 1: r.nBitsPerPixel = 24, r.nOptions |= VTSIG_IMAGE_ANTIALIAS; break;
    default: r.nBitsPerPixel = 24; break;  // aliased
  }
  r.crPen = static_cast<DWORD>(random() & 0xFFFFFF);
  if (random() % 4 == 0) {
    r.dResolution = 15 + static_cast<double>(random() % 30);
  } else {
    r.dResolution = 30 + static_cast<double>(random() % 270);
    r.nWidth = 20 + static_cast<int32_t>(random() % 100);
    r.nHeight = 20 + static_cast<int32_t>(random() % 100);
  }
  return r;
}

// Sizes that leave the display less than a pixel are refused, and have nothing to compare.
bool LaidOut(const CSignatureData& model, const Request& r) {
  try {
    LayoutSignatureImage(model, r.dResolution, r.nWidth, r.nHeight, r.nPenWidth, r.nOptions);
    return true;
  } catch (const CVTError&) {
    return false;
  }
}

TEST(SigImageEveryCircle, RandomSignaturesMatchEveryCircleDrawnInFull) {
  std::mt19937 random(29);
  for (int n = 0; n < 400; ++n) {
    const auto s = RandomSignature(random);
    const Request r = RandomRequest(random);
    if (!LaidOut(*s->model, r)) continue;
    SCOPED_TRACE(testing::Message() << "case " << n << ": " << Describe(r));
    EXPECT_EQ(CompareWithEveryCircle(*s->model, r), 0);
  }
}

}  // namespace
