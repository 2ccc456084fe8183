#include "image/signature_drawing.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "image/stroke_smoothing.h"

namespace {

// Pixels per 1/1365.69... inch: the pen width unit of the original sensor resolution.
constexpr double kPenWidthUnit = 1365.6917826201102;

std::vector<SignaturePoint> WorkingCopy(const CSignatureData& signature, int32_t& nSmooth) {
  const auto points = signature.Points();
  try {
    std::vector<SignaturePoint> copy;
    if (nSmooth == 1) {
      // Too few samples to average: each is taken four times and averaged over four.
      copy.reserve(points.size() * 4);
      for (const SignaturePoint& point : points) copy.insert(copy.end(), 4, point);
      nSmooth = 4;
    } else {
      copy.assign(points.begin(), points.end());
    }
    return copy;
  } catch (const std::bad_alloc&) {
    throw CVTError(E_OUTOFMEMORY, L"pSigPnt");
  }
}

// Each stroke begins with the pen-up point that ended the previous one, which gets pressure 0.
void SmoothStrokes(std::vector<SignaturePoint>& points, int32_t nSmooth, double dSampleRate) {
  const int32_t n = static_cast<int32_t>(points.size());
  int32_t start = 0;
  auto smooth = [&](int32_t end) {  // points start to end - 1
    if (end - start < 1) return;
    SmoothStroke(points.data() + start, end - start, nSmooth, dSampleRate);
    points[static_cast<std::size_t>(start)].p = 0;
  };
  for (int32_t i = 0; i < n; ++i) {
    if (points[static_cast<std::size_t>(i)].p == 0) {
      smooth(i);
      start = i;
    } else if (i == n - 1) {
      smooth(n);
    }
  }
}

struct Circle {
  double dDiameter;
  double dShade;
};

// The shade is left at 0 for a monochrome image, which has no use for it.
Circle CircleFor(int32_t nPenWidth, bool bPressureWidth, double dWidth, double q, bool bMonochrome) {
  if (nPenWidth == 0) return {std::max(1.0, dWidth), bMonochrome ? 0 : std::min(0.7, 1 - std::sqrt(std::sqrt(q)))};
  if (nPenWidth > 0)
    return bPressureWidth ? Circle{std::max(1.0, 2.0 * nPenWidth * q), 0} : Circle{static_cast<double>(nPenWidth), 0};
  const double dPen = -static_cast<double>(nPenWidth);
  return bPressureWidth ? Circle{std::max(1.0, 2 * dPen * q), std::min(0.7, 1 - std::sqrt(std::sqrt(q)))}
                        : Circle{dPen, 1 - q};
}

// The pen colour (COLORREF) lightened towards white by the shade, as 0x00RRGGBB.
uint32_t ShadedColour(DWORD crPen, double dShade) {
  uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) {
    const int c = static_cast<int>((crPen >> (8 * i)) & 0xFFu);
    const double lift = (255 - c) * dShade + 0.5;
    const int whole = static_cast<int>(lift);
    const int lightened = (c + whole - (lift < whole)) & 0xFF;  // floor without a library call
    rgb |= static_cast<uint32_t>(lightened) << (16 - 8 * i);
  }
  return rgb;
}

// The part [t0, t1] of the run from (x0, y0) by (dX, dY) whose circles can touch the surface, so
// that points far outside the image cost no drawing. Empty when t0 > t1.
std::pair<double, double> VisiblePart(const CCircleStamp& target, double x0, double y0, double dX, double dY,
                                      double dMargin) {
  const double limits[2][2] = {{-dMargin, target.GetWidth() + dMargin}, {-dMargin, target.GetHeight() + dMargin}};
  const double start[2] = {x0, y0}, delta[2] = {dX, dY};
  double t0 = 0, t1 = 1;
  for (int axis = 0; axis < 2; ++axis) {
    if (delta[axis] == 0) {
      if (start[axis] < limits[axis][0] || start[axis] > limits[axis][1]) return {1, 0};
      continue;
    }
    double a = (limits[axis][0] - start[axis]) / delta[axis];
    double b = (limits[axis][1] - start[axis]) / delta[axis];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  return {t0, t1};
}

// Image coordinates as floats; far-out values are held at a size floats can carry.
float ToFloat(double v) { return static_cast<float>(std::clamp(v, -1e30, 1e30)); }

struct PenPoint {
  float x = 0, y = 0, w = 0;  // image position and pen width
};

struct PenStyle {
  int32_t nPenWidth;
  bool bPressureWidth;
  DWORD crPen;
  double K;
  bool bMonochrome;
};

// The circles from one point towards the next, one per pixel step; the next point's own circle
// belongs to the following run.
void DrawRun(CCircleStamp& target, const PenPoint& from, const PenPoint& to, const PenStyle& style) {
  const float dX = to.x - from.x, dY = to.y - from.y, dW = to.w - from.w;
  const float length = std::max(std::fabs(dX), std::fabs(dY));
  // Beyond this, steps of one pixel are no longer representable: such a run is no stroke.
  if (!(length > 0 && length < 1e12f)) return;
  const double margin =
      std::max({std::fabs(from.w), std::fabs(to.w), 2.0f * std::fabs(static_cast<float>(style.nPenWidth))}) + 2;
  const auto [t0, t1] = VisiblePart(target, from.x, from.y, dX, dY, margin);
  if (t0 > t1) return;
  const int64_t first = t0 > 0 ? static_cast<int64_t>(std::ceil(t0 * length)) : 0;
  const double last = std::min<double>(length, t1 * length + 1);
  for (int64_t j = first; j < last; ++j) {
    const float t = static_cast<float>(j) / length;
    const double wj = from.w + dW * t;
    const Circle circle = CircleFor(style.nPenWidth, style.bPressureWidth, wj, wj / (50 * style.K), style.bMonochrome);
    target.Fill(from.x + dX * t, from.y + dY * t, circle.dDiameter,
                style.bMonochrome ? 0 : ShadedColour(style.crPen, circle.dShade));
  }
}

}  // namespace

int32_t SmoothingWindow(double dSampleRate) noexcept {
  return RoundHalfUp(2 * dSampleRate / 125);
}

void DrawPoints(const CSignatureData& signature, CCircleStamp& target, int64_t nOffsetX, int64_t nOffsetY,
                int32_t nPenWidth, bool bPressureWidth, DWORD crPen, double dScale, bool bMonochrome) {
  RequirePositive(signature.m_dSensorYResolution, L"SensorYResolution");
  RequirePositive(signature.m_dSensorWidth, L"SensorWidth");
  RequirePositive(signature.m_dDisplayWidth, L"DisplayWidth");
  RequirePositive(signature.m_dSampleRate, L"SampleRate");
  RequirePositive(signature.m_dMaxPressure, L"MaxPressure");
  if (!signature.HasPoints()) return;

  int32_t nSmooth = SmoothingWindow(signature.m_dSampleRate);
  std::vector<SignaturePoint> points = WorkingCopy(signature, nSmooth);
  SmoothStrokes(points, nSmooth, signature.m_dSampleRate);

  double pMax = 0;
  for (const SignaturePoint& point : points) pMax = std::max(pMax, point.p);
  // Without any pen-down point there is nothing to draw (and no pressure to scale by).
  if (!(pMax > 0)) return;
  const double K = dScale * signature.m_dSensorYResolution / kPenWidthUnit * signature.m_dMaxPressure / pMax;
  if (bMonochrome) crPen = 0;

  const PenStyle style{nPenWidth, bPressureWidth, crPen, K, bMonochrome};
  PenPoint previous;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SignaturePoint& point = points[i];
    const double ratio = point.p / pMax;
    const PenPoint current{ToFloat(point.x * dScale + static_cast<double>(nOffsetX)),
                           ToFloat(point.y * dScale + static_cast<double>(nOffsetY)),
                           ToFloat(point.p > 0 ? K * std::min(5 + 45 * ratio * ratio, 50.0) : K * point.p)};
    if (i > 0 && current.w != 0) DrawRun(target, previous, current, style);
    previous = current;
  }
}
