/*
 * Draws a signature into a plain ARGB pixel array the direct way. SmoothedPoints makes a smoothed
 * working copy of the points. ForEachCircle walks each pair of neighbouring points in one-pixel
 * steps and passes one pen Circle per step to a callback. Draw runs that walk twice over the same
 * inputs. The first pass only adds up a pixel-visit cost and gives up past the budget or past
 * reckonable coordinates. The second pass paints every circle with DrawAliased or DrawAntialiased.
 * PixelOf reads rendered images in Draw's 0xFF000000/0xFFFFFFFF convention, so pixels from both
 * can be compared.
 */
#include "reference_image.h"

#include <algorithm>
#include <cmath>

#include "circle_fill.h"
#include "image/signature_drawing.h"
#include "image/signature_layout.h"
#include "image/stroke_smoothing.h"

namespace reference_image {
namespace {

constexpr double kPenWidthUnit = 1365.6917826201102;
constexpr double kFarthest = 1e9;

struct Circle {
  double cx, cy, diameter;
  uint32_t rgb;  // 0x00RRGGBB
};

// The working copy: every point four times when the window is 1; each stroke smoothed and its
// first point (the pen-up point before it) at pressure 0.
std::vector<SignaturePoint> SmoothedPoints(const CSignatureData& signature) {
  const auto points = signature.Points();
  int32_t nSmooth = SmoothingWindow(signature.m_dSampleRate);
  std::vector<SignaturePoint> copy;
  // When the window is 1, every point goes in four times in a row and the window becomes 4, so
  // SmoothStroke never gets a window of 1 here.
  for (const SignaturePoint& point : points) copy.insert(copy.end(), nSmooth == 1 ? 4 : 1, point);
  if (nSmooth == 1) nSmooth = 4;
  const auto n = static_cast<int32_t>(copy.size());
  int32_t start = 0;
  // A stroke runs from a pen-up point up to the next one, and the last stroke runs to n. For
  // example, pressures [0,5,6,0,7] give the strokes [0,3) and [3,5). Each pen-up point is smoothed
  // as the first point of the stroke after it and then reset to pressure 0. A stroke of length 0,
  // such as the one at i == 0, is skipped.
  for (int32_t i = 0; i < n; ++i) {
    const bool bPenUp = copy[static_cast<std::size_t>(i)].p == 0;
    if (!bPenUp && i != n - 1) continue;
    const int32_t end = bPenUp ? i : n;
    if (end - start >= 1) {
      SmoothStroke(copy.data() + start, end - start, nSmooth, signature.m_dSampleRate);
      copy[static_cast<std::size_t>(start)].p = 0;
    }
    if (bPenUp) start = i;
  }
  return copy;
}

uint32_t Lightened(DWORD crPen, double dShade) {
  dShade = dShade > 0 ? std::min(dShade, 1.0) : 0;
  uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) {
    const int c = static_cast<int>((crPen >> (8 * i)) & 0xFFu);
    const int lightened = (c + static_cast<int>(std::floor((255 - c) * dShade + 0.5))) & 0xFF;
    rgb |= static_cast<uint32_t>(lightened) << (16 - 8 * i);
  }
  return rgb;
}

struct Pen {
  int32_t nPenWidth;
  bool bPressureWidth;
  bool bMonochrome;
  DWORD crPen;
  // K is zero as Draw builds the pen, and ForEachCircle sets it for the signature being walked.
  double K;
};

// w comes from ForEachCircle and is at most 50 * K, so q is at most 1 for positive pressure, and
// at q = 1 dGrading is 0. Width 0 follows w in size and shades by dGrading. A positive width keeps
// the full pen colour. A negative width uses its magnitude and lightens by dGrading, or by 1 - q
// without the pressure-width option.
Circle CircleAt(const Pen& pen, float x, float y, double w) {
  const double q = w / (50 * pen.K);
  const double dPen = std::fabs(static_cast<double>(pen.nPenWidth));
  const double dGrading = std::min(0.7, 1 - std::sqrt(std::sqrt(q)));
  double dDiameter = 0, dShade = 0;
  if (pen.nPenWidth == 0) {
    dDiameter = std::max(1.0, w);
    dShade = dGrading;
  } else {
    dDiameter = pen.bPressureWidth ? std::max(1.0, 2 * dPen * q) : dPen;
    if (pen.nPenWidth < 0) dShade = pen.bPressureWidth ? dGrading : 1 - q;
  }
  return {x, y, dDiameter, pen.bMonochrome ? 0u : Lightened(pen.crPen, dShade)};
}

struct PenPoint {
  float x, y, w;
};

// Calls circle(c) for each step of every run, in order, while it answers true. A run to or from
// a point without a place (a coordinate that is no number or infinite) draws nothing, as does
// one too long for steps of a pixel.
template <class CircleFunction>
void ForEachCircle(const CSignatureData& signature, const SignatureLayout& layout, const Pen& penIn,
                   CircleFunction&& circle) {
  const std::vector<SignaturePoint> points = SmoothedPoints(signature);
  double pMax = 0;
  for (const SignaturePoint& point : points) pMax = std::max(pMax, point.p);
  // If no point has positive pressure there is nothing to draw, and neither pass yields a circle.
  if (!(pMax > 0)) return;
  const double dScale = SensorToImageScale(signature, layout.nDisplayWidth, layout.nDisplayHeight);
  Pen pen = penIn;
  // Dividing by pMax lets the highest pressure in the signature reach the largest weight, whatever
  // its absolute value.
  pen.K = dScale * signature.m_dSensorYResolution / kPenWidthUnit * signature.m_dMaxPressure / pMax;
  // An infinity clamps to ±1e30, which is finite, so its run then fails the L < 1e12 test. A NaN
  // passes through std::clamp unchanged and fails the isfinite test.
  auto toFloat = [](double v) { return static_cast<float>(std::clamp(v, -1e30, 1e30)); };
  PenPoint previous{};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SignaturePoint& point = points[i];
    const double ratio = point.p / pMax;
    const PenPoint current{toFloat(point.x * dScale + static_cast<double>(layout.nOffsetX)),
                           toFloat(point.y * dScale + static_cast<double>(layout.nOffsetY)),
                           toFloat(point.p > 0 ? pen.K * std::min(5 + 45 * ratio * ratio, 50.0) : pen.K * point.p)};
    const bool bPlaced = std::isfinite(previous.x) && std::isfinite(previous.y) && std::isfinite(current.x) &&
                         std::isfinite(current.y);
    if (i > 0 && current.w != 0 && bPlaced) {
      const float dX = current.x - previous.x, dY = current.y - previous.y, dW = current.w - previous.w;
      const float L = std::max(std::fabs(dX), std::fabs(dY));
      if (L < 1e12f) {
        // The steps are j = 0 .. ceil(L) - 1 at t = j / L. For example, dX = 3.5 gives four
        // circles. The end point is left to the next run, and L = 0 draws nothing.
        for (int64_t j = 0; static_cast<double>(j) < L; ++j) {
          const float t = static_cast<float>(j) / L;
          // A false answer from the callback ends the whole walk, not just this run.
          if (!circle(CircleAt(pen, previous.x + dX * t, previous.y + dY * t, previous.w + dW * t))) return;
        }
      }
    }
    previous = current;
  }
}

// Red and blue are blended together with a spare byte between them. Each lane sums to at most 255
// * 256, so neither carries into the other before the shift. Coverage 256 gives the colour and 0
// keeps the pixel underneath.
uint32_t Blend(uint32_t under, uint32_t colour, uint32_t coverage) {
  const uint32_t rb = ((colour & 0xFF00FFu) * coverage + (under & 0xFF00FFu) * (256 - coverage)) >> 8;
  const uint32_t g = ((colour & 0x00FF00u) * coverage + (under & 0x00FF00u) * (256 - coverage)) >> 8;
  return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

struct Box {
  int64_t x0, y0, x1, y1;  // inclusive; empty when x0 > x1 or y0 > y1
  int64_t Area() const { return x0 > x1 || y0 > y1 ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
};

// The pixels a circle of radius `reach` around the centre can touch, clipped to the image.
Box BoxOf(const Circle& c, double reach, const Pixels& image) {
  // Adds one pixel beyond floor(centre ± reach) on each side, clamped to the image. A circle
  // wholly off the image gives an empty box. For example, cx = -50 with reach 2 gives x0 = 0 and
  // x1 = -47.
  return {std::max<int64_t>(0, static_cast<int64_t>(std::floor(c.cx - reach)) - 1),
          std::max<int64_t>(0, static_cast<int64_t>(std::floor(c.cy - reach)) - 1),
          std::min<int64_t>(image.width - 1, static_cast<int64_t>(std::floor(c.cx + reach)) + 1),
          std::min<int64_t>(image.height - 1, static_cast<int64_t>(std::floor(c.cy + reach)) + 1)};
}

bool Reckonable(const Circle& c) {
  const double r = c.diameter / 2;
  return std::fabs(c.cx) <= kFarthest && std::fabs(c.cy) <= kFarthest && r <= kFarthest;
}

// Each pixel takes the colour by the share of it that the circle covers, reckoned from the
// distance of its centre to the rim.
void DrawAntialiased(Pixels& image, const Circle& c) {
  const double r = c.diameter / 2;
  const uint32_t argb = 0xFF000000u | c.rgb;
  const Box box = BoxOf(c, r + 0.5, image);
  for (int64_t y = box.y0; y <= box.y1; ++y)
    for (int64_t x = box.x0; x <= box.x1; ++x) {
      const double dx = static_cast<double>(x) + 0.5 - c.cx, dy = static_cast<double>(y) + 0.5 - c.cy;
      // Coverage falls linearly from 1, at a distance of r - 0.5, to 0, at r + 0.5, so a pixel
      // centre on the rim is half covered (alpha 128).
      const double coverage = std::clamp(r + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
      const auto alpha = static_cast<uint32_t>(coverage * 256 + 0.5);
      uint32_t& pixel = image.argb[static_cast<std::size_t>(y * image.width + x)];
      // Only coverage 1 reaches 256 after rounding, since 1 * 256 + 0.5 truncates to 256, so only
      // fully covered pixels are overwritten outright.
      if (alpha >= 256)
        pixel = argb;
      else if (alpha > 0)
        pixel = Blend(pixel, argb, alpha);
    }
}

// The pixels whose centres lie within the radius, and the pixel under the centre.
void DrawAliased(Pixels& image, const Circle& c, uint32_t argb) {
  const double r = c.diameter / 2;
  const Box box = BoxOf(c, r, image);
  for (int64_t y = box.y0; y <= box.y1; ++y) {
    const imaging::detail::row_span row = imaging::detail::chord_row(c.cx, c.cy, r, y, image.width, false);
    for (int64_t x = row.x0; x <= row.x1; ++x) image.argb[static_cast<std::size_t>(y * image.width + x)] = argb;
  }
  // The pixel under the centre is set even when no pixel centre lies within the radius, so a tiny
  // circle still leaves one pixel.
  const double px = std::floor(c.cx), py = std::floor(c.cy);
  if (px >= 0 && py >= 0 && px < static_cast<double>(image.width) && py < static_cast<double>(image.height))
    image.argb[static_cast<std::size_t>(static_cast<int64_t>(py) * image.width + static_cast<int64_t>(px))] = argb;
}

}  // namespace

std::optional<Pixels> Draw(const CSignatureData& signature, double dResolution, int32_t nWidth, int32_t nHeight,
                           int32_t nBitsPerPixel, int32_t nPenWidth, DWORD crPen, int32_t nOptions,
                           int64_t nMostPixels) {
  const SignatureLayout layout = LayoutSignatureImage(signature, dResolution, nWidth, nHeight, nPenWidth, nOptions);
  Pixels image{layout.nCanvasWidth, layout.nCanvasHeight, {}};
  const bool bMonochrome = nBitsPerPixel == 1;
  const bool bAntialias = !bMonochrome && (nOptions & VTSIG_IMAGE_ANTIALIAS) != 0;
  // With the transparent option the pen colour is 0 before it is lightened.
  const Pen pen{nPenWidth, (nOptions & VTSIG_IMAGE_PRESSURE_WIDTH) != 0, bMonochrome,
                (nOptions & VTSIG_IMAGE_TRANSPARENT) ? 0 : crPen, 0};
  // The cost first, so that a drawing beyond the budget is not begun.
  int64_t nCost = 0;
  bool bReckonable = true;
  // Each step costs 1 plus the area of its box as DrawAntialiased would visit it. The walk stops
  // at the first circle that cannot be reckoned or once the budget is passed, so the check after
  // it sees either cause.
  ForEachCircle(signature, layout, pen, [&](const Circle& c) {
    bReckonable = Reckonable(c);
    nCost += 1 + (bReckonable ? BoxOf(c, c.diameter / 2 + 0.5, image).Area() : 0);
    return bReckonable && nCost <= nMostPixels;
  });
  if (nCost > nMostPixels || !bReckonable) return std::nullopt;
  // The white paper is laid down only after the budget check passes.
  image.argb.assign(static_cast<std::size_t>(image.width * image.height), 0xFFFFFFFFu);
  ForEachCircle(signature, layout, pen, [&](const Circle& c) {
    if (bMonochrome)
      DrawAliased(image, c, 0xFF000000u);
    else if (bAntialias)
      DrawAntialiased(image, c);
    else
      DrawAliased(image, c, 0xFF000000u | c.rgb);
    return true;
  });
  return image;
}

uint32_t PixelOf(const imaging::image& image, int32_t x, int32_t y) {
  if (image.format != imaging::pixel_format::indexed1) return image.argb_at(x, y);
  // The leftmost pixel of each byte is its highest bit. For example, x = 10 reads bit 5 of byte 1,
  // and a set bit is paper.
  return (image.row(y)[x / 8] >> (7 - x % 8)) & 1u ? 0xFFFFFFFFu : 0xFF000000u;
}

}  // namespace reference_image
