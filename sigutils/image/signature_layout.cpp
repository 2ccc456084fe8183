#include "image/signature_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/bitmap_canvas.h"

namespace {

// Rounded half up; saturates (and takes 0 for no number) at a size whose sums and differences
// still fit 64 bits.
constexpr double kLargestCoordinate = 4.6e18;
int64_t RoundToInt64(double v) {
  const double rounded = std::floor(v + 0.5);
  if (!(rounded > -kLargestCoordinate)) return rounded != rounded ? 0 : static_cast<int64_t>(-kLargestCoordinate);
  if (rounded > kLargestCoordinate) return static_cast<int64_t>(kLargestCoordinate);
  return static_cast<int64_t>(rounded);
}

// The fitting works in single precision, as the image library's coordinates do: rounded there.
int64_t RoundToInt64(float v) { return RoundToInt64(static_cast<double>(std::floor(v + 0.5f))); }

// Display units per sensor unit, the sensor's extent being widened to the display's aspect
// ratio so that both axes share one scale.
double UniformSensorScale(const CSignatureData& signature, double displayWidth, double displayHeight) {
  double sw = signature.m_dSensorWidth, sh = signature.m_dSensorHeight;
  const double displayAspect = signature.m_dDisplayWidth / signature.m_dDisplayHeight;
  const double sensorAspect = sw / sh;
  if (displayAspect > sensorAspect)
    sw *= displayAspect / sensorAspect;
  else if (displayAspect < sensorAspect)
    sh *= sensorAspect / displayAspect;
  return std::min(displayWidth / sw, displayHeight / sh);
}

int32_t TruncateToInt32(float v) {
  if (!(v > -2.1e9f)) return v != v ? 0 : INT32_MIN;
  return v > 2.1e9f ? INT32_MAX : static_cast<int32_t>(v);
}

// A size in single precision, which holds whole numbers up to 2^24 exactly and rounds larger ones:
// the nearest whole number, held within what 64-bit sums of such sizes can carry.
int64_t WholePixels(float v) {
  if (!(v > 0)) return 0;
  return v < 1e15f ? static_cast<int64_t>(v) : int64_t{1000000000000000};
}

// The offset that aligns an extent in the available room: right or bottom, left or top, or centred.
int64_t AlignOffset(int64_t nRoom, int32_t nOptions, int32_t nFar, int32_t nNear) {
  if (nOptions & nFar) return nRoom;
  if (nOptions & nNear) return 0;
  return nRoom / 2;
}

SignatureLayout LayoutWholeDisplay(const CSignatureData& signature, int32_t nWidth, int32_t nHeight,
                                   int32_t nOptions) {
  SignatureLayout layout;
  const double a = signature.m_dDisplayWidth / signature.m_dDisplayHeight;
  if (static_cast<double>(nWidth) / nHeight > a) {
    layout.nDisplayHeight = nHeight;
    layout.nDisplayWidth = RoundHalfUp(nHeight * a);
  } else {
    layout.nDisplayWidth = nWidth;
    layout.nDisplayHeight = RoundHalfUp(nWidth / a);
  }
  layout.nOffsetX = AlignOffset(nWidth - layout.nDisplayWidth, nOptions, VTSIG_IMAGE_ALIGN_RIGHT, VTSIG_IMAGE_ALIGN_LEFT);
  layout.nOffsetY = AlignOffset(nHeight - layout.nDisplayHeight, nOptions, VTSIG_IMAGE_ALIGN_BOTTOM, VTSIG_IMAGE_ALIGN_TOP);
  layout.nCanvasWidth = nWidth;
  layout.nCanvasHeight = nHeight;
  return layout;
}

// Fits the signature's bounds into the given size (single precision, as the image library's
// coordinates are).
SignatureLayout LayoutFittedBounds(const CSignatureData& signature, int32_t nWidth, int32_t nHeight,
                                   int32_t nPenWidth, int32_t nOptions) {
  const SignatureBounds bounds = GetBounds(signature);
  const float bw = static_cast<float>(bounds.right - bounds.left), bh = static_cast<float>(bounds.bottom - bounds.top);
  const float displayWidth = static_cast<float>(signature.m_dDisplayWidth);
  const float displayHeight = static_cast<float>(signature.m_dDisplayHeight);
  // A dot or a straight line has no extent to fit in one direction (or both): that direction
  // takes no part in the fitting and the signature is centred in it.
  bool flatX = bw == 0, flatY = bh == 0;
  const float fitDisplay = std::min(nWidth / displayWidth, nHeight / displayHeight);
  float fit = 0;
  if (flatX && flatY)
    fit = fitDisplay;
  else
    fit = std::min(flatX ? INFINITY : nWidth / bw, flatY ? INFINITY : nHeight / bh);
  // A margin that would leave no room for the signature itself is cut down.
  const int64_t nMostMargin = (std::min(nWidth, nHeight) - 1) / 2;
  const int64_t o = std::min<int64_t>(nPenWidth != 0 ? std::llabs(int64_t{nPenWidth}) / 2
                                                     : RoundToInt64(2.0f * fit),
                                      nMostMargin);
  const float fMargin = static_cast<float>(o);
  float w = static_cast<float>(nWidth) - 2 * fMargin, h = static_cast<float>(nHeight) - 2 * fMargin;
  if (!flatX && !flatY) {
    const float aspect = bw / bh;
    if (w / h > aspect)
      w = std::floor(aspect * h + 0.5f);
    else if (aspect > w / h)
      h = std::floor(w / aspect + 0.5f);
    // So long and thin a signature that its thickness rounds to nothing at this size is the line
    // it then looks like.
    flatX = w < 1;
    flatY = h < 1;
  }
  SignatureLayout layout;
  float k = 0;
  if (!flatX && !flatY) {
    k = w / bw;
    layout.nDisplayWidth = TruncateToInt32(k * displayWidth);
    layout.nDisplayHeight = TruncateToInt32(h / bh * displayHeight);
  } else {
    k = flatX && flatY ? fitDisplay : flatX ? h / bh : w / bw;
    if (flatX) w = 0;
    if (flatY) h = 0;
    layout.nDisplayWidth = TruncateToInt32(k * displayWidth);
    layout.nDisplayHeight = TruncateToInt32(k * displayHeight);
  }
  layout.nOffsetX = o - RoundToInt64(static_cast<float>(bounds.left) * k);
  layout.nOffsetY = o - RoundToInt64(static_cast<float>(bounds.top) * k);
  const int64_t nUsedWidth = std::max<int64_t>(WholePixels(w) + 2 * o, 1);
  const int64_t nUsedHeight = std::max<int64_t>(WholePixels(h) + 2 * o, 1);
  if (nOptions & VTSIG_IMAGE_KEEP_SIZE) {
    layout.nCanvasWidth = nWidth;
    layout.nCanvasHeight = nHeight;
    layout.nOffsetX += AlignOffset(nWidth - nUsedWidth, nOptions, VTSIG_IMAGE_ALIGN_RIGHT, VTSIG_IMAGE_ALIGN_LEFT);
    layout.nOffsetY += AlignOffset(nHeight - nUsedHeight, nOptions, VTSIG_IMAGE_ALIGN_BOTTOM, VTSIG_IMAGE_ALIGN_TOP);
  } else {
    layout.nCanvasWidth = nUsedWidth;
    layout.nCanvasHeight = nUsedHeight;
  }
  return layout;
}

SignatureLayout LayoutAtResolution(const CSignatureData& signature, double dResolution, int32_t nPenWidth,
                                   int32_t nOptions) {
  SignatureLayout layout;
  layout.nDisplayWidth = RoundHalfUp(dResolution * signature.m_dDisplayWidth / signature.m_dDisplayResolution);
  layout.nDisplayHeight = RoundHalfUp(dResolution * signature.m_dDisplayHeight / signature.m_dDisplayResolution);
  if (nOptions & (VTSIG_IMAGE_KEEP_SIZE | VTSIG_IMAGE_WHOLE_DISPLAY)) {
    layout.nCanvasWidth = layout.nDisplayWidth;
    layout.nCanvasHeight = layout.nDisplayHeight;
    return layout;
  }
  SignatureBounds b = GetBounds(signature);
  if (layout.nDisplayWidth != signature.m_dDisplayWidth) {
    const double factor = layout.nDisplayWidth / signature.m_dDisplayWidth;
    b = {RoundToInt64(static_cast<double>(b.left) * factor), RoundToInt64(static_cast<double>(b.top) * factor),
         RoundToInt64(static_cast<double>(b.right) * factor), RoundToInt64(static_cast<double>(b.bottom) * factor)};
  }
  const int32_t m = RoundHalfUp(dResolution * 0.04 * (nPenWidth != 0 ? std::fabs(static_cast<double>(nPenWidth)) : 1.0));
  layout.nOffsetX = int64_t{m} - b.left - 1;
  layout.nOffsetY = int64_t{m} - b.top - 1;
  layout.nCanvasWidth = std::max<int64_t>(int64_t{2} * m + (b.right - b.left), 1);
  layout.nCanvasHeight = std::max<int64_t>(int64_t{2} * m + (b.bottom - b.top), 1);
  return layout;
}

// Checked last, after the properties: an image that no canvas can hold is refused as the canvas
// itself refuses it, before any drawing.
void RequireCanvas(const SignatureLayout& layout) {
  if (!CBitmapCanvas::CanHold(layout.nCanvasWidth, layout.nCanvasHeight))
    throw CVTError(CanvasErrorToHResult(CANVAS_OUT_OF_MEMORY));
}

// Below a pixel the display has no scale: every point would land on one spot and the image
// would come out blank, so the points are refused as not drawable.
void RequireDrawableDisplay(const SignatureLayout& layout) {
  if (layout.nDisplayWidth < 1) throw CVTError(VTSIG_PROPERTY_NOT_POSITIVE, L"DisplayWidth");
  if (layout.nDisplayHeight < 1) throw CVTError(VTSIG_PROPERTY_NOT_POSITIVE, L"DisplayHeight");
}

}  // namespace

SignatureBounds GetBounds(const CSignatureData& signature) {
  RequirePositive(signature.m_dSensorHeight, L"SensorHeight");
  RequirePositive(signature.m_dDisplayWidth, L"DisplayWidth");
  RequirePositive(signature.m_dDisplayHeight, L"DisplayHeight");
  if (!signature.HasPoints()) throw CVTError(VTSIG_NO_POINTS);
  // Where the drawing puts the points. When the sensor's aspect ratio is not the display's,
  // the drawing scales both axes alike; bounds scaled axis by axis would lie beyond the ink
  // and the crop built on them would cut strokes off at the top or the left.
  double scaleX = signature.m_dDisplayWidth / signature.m_dSensorWidth;
  double scaleY = signature.m_dDisplayHeight / signature.m_dSensorHeight;
  if (signature.m_dDisplayWidth / signature.m_dDisplayHeight != signature.m_dSensorWidth / signature.m_dSensorHeight)
    scaleX = scaleY = UniformSensorScale(signature, signature.m_dDisplayWidth, signature.m_dDisplayHeight);
  double minX = signature.m_dDisplayWidth, maxX = 0, minY = signature.m_dDisplayHeight, maxY = 0;
  for (const SignaturePoint& point : signature.Points()) {
    const double x = point.x * scaleX;
    const double y = point.y * scaleY;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  return {RoundToInt64(minX), RoundToInt64(minY), RoundToInt64(maxX), RoundToInt64(maxY)};
}

SignatureLayout LayoutSignatureImage(const CSignatureData& signature, double dResolution, int32_t nWidth,
                                     int32_t nHeight, int32_t nPenWidth, int32_t nOptions) {
  RequirePositive(signature.m_dSensorWidth, L"SensorWidth");
  RequirePositive(signature.m_dSensorHeight, L"SensorHeight");
  RequirePositive(signature.m_dDisplayWidth, L"DisplayWidth");
  RequirePositive(signature.m_dDisplayHeight, L"DisplayHeight");
  const bool bSized = nWidth >= 1 && nHeight >= 1;
  if (!(signature.m_dDisplayResolution > 0) && !(dResolution > 0 && bSized))
    throw CVTError(VTSIG_PROPERTY_NOT_POSITIVE, L"DisplayResolution");
  if (nOptions < 0) throw CVTError(E_INVALIDARG, L"nOptions");
  const double dRes = dResolution > 0 ? std::min(dResolution, 600.0) : signature.m_dDisplayResolution;

  SignatureLayout layout = !bSized ? LayoutAtResolution(signature, dRes, nPenWidth, nOptions)
                           : (nOptions & VTSIG_IMAGE_WHOLE_DISPLAY)
                               ? LayoutWholeDisplay(signature, nWidth, nHeight, nOptions)
                               : LayoutFittedBounds(signature, nWidth, nHeight, nPenWidth, nOptions);
  layout.dResolution = dRes;
  RequireDrawableDisplay(layout);
  RequireCanvas(layout);
  return layout;
}

double SensorToImageScale(const CSignatureData& signature, int32_t nDisplayWidth, int32_t nDisplayHeight) {
  return UniformSensorScale(signature, nDisplayWidth, nDisplayHeight);
}
