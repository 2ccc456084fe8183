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

// The circle of step j of a run from one point towards the next.
struct RunStep {
  float x, y;
  Circle circle;
};

class Run {
 public:
  Run(const PenPoint& from, const PenPoint& to, const PenStyle& style)
      : m_from(from), m_dX(to.x - from.x), m_dY(to.y - from.y), m_dW(to.w - from.w),
        m_length(std::max(std::fabs(m_dX), std::fabs(m_dY))), m_style(style) {}

  float Length() const { return m_length; }

  RunStep Step(int64_t j) const {
    const float t = static_cast<float>(j) / m_length;
    const double wj = m_from.w + m_dW * t;
    return {m_from.x + m_dX * t, m_from.y + m_dY * t,
            CircleFor(m_style.nPenWidth, m_style.bPressureWidth, wj, wj / (50 * m_style.K), m_style.bMonochrome)};
  }

  // The largest circle of the run is at one of its ends: diameters grow with the pen width,
  // which changes linearly along the run.
  double LargestDiameter() const {
    const auto diameter = [&](double w) {
      return CircleFor(m_style.nPenWidth, m_style.bPressureWidth, w, w / (50 * m_style.K), m_style.bMonochrome)
          .dDiameter;
    };
    return std::max(diameter(m_from.w), diameter(m_from.w + m_dW));
  }

  float dX() const { return m_dX; }
  float dY() const { return m_dY; }

 private:
  PenPoint m_from;
  float m_dX, m_dY, m_dW, m_length;
  PenStyle m_style;
};

// How far the step's circle is from covering the whole surface (at most 0 when it covers it).
// Along a run this is convex: the centre moves and the radius changes linearly.
double CoverGap(const CCircleStamp& target, const RunStep& step) {
  const double dx = std::max<double>(step.x, target.GetWidth() - step.x);
  const double dy = std::max<double>(step.y, target.GetHeight() - step.y);
  return std::hypot(dx, dy) - (step.circle.dDiameter / 2 - 1);
}

// A circle that covers the surface hides every circle before it. When a step of [first, last)
// covers it, the latest such step is where drawing may begin; otherwise first. The steps that
// cover the surface lie together (the gap is convex), so the search takes logarithmic time.
int64_t FirstStepToDraw(const CCircleStamp& target, const Run& run, int64_t first, int64_t last) {
  auto gap = [&](int64_t j) { return CoverGap(target, run.Step(j)); };
  int64_t lo = first, hi = last - 1;
  while (hi - lo > 2) {  // the step nearest to covering
    const int64_t m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (gap(m1) <= gap(m2))
      hi = m2;
    else
      lo = m1;
  }
  int64_t best = lo;
  for (int64_t j = lo + 1; j <= hi; ++j)
    if (gap(j) < gap(best)) best = j;
  if (!target.Covers(run.Step(best).x, run.Step(best).y, run.Step(best).circle.dDiameter)) return first;
  int64_t covering = best, beyond = last;  // the latest covering step lies in [covering, beyond)
  while (beyond - covering > 1) {
    const int64_t mid = covering + (beyond - covering) / 2;
    const RunStep step = run.Step(mid);
    if (target.Covers(step.x, step.y, step.circle.dDiameter))
      covering = mid;
    else
      beyond = mid;
  }
  return covering;
}

// The circles from one point towards the next, one per pixel step; the next point's own circle
// belongs to the following run. Only the steps whose circles can touch the surface are taken,
// and of those none before one that covers the whole surface.
void DrawRun(CCircleStamp& target, const PenPoint& from, const PenPoint& to, const PenStyle& style) {
  const Run run(from, to, style);
  const float length = run.Length();
  // Beyond this, steps of one pixel are no longer representable: such a run is no stroke.
  if (!(length > 0 && length < 1e12f)) return;
  const double dLargest = run.LargestDiameter();
  const auto [t0, t1] = VisiblePart(target, from.x, from.y, run.dX(), run.dY(), dLargest / 2 + 2);
  if (t0 > t1) return;
  int64_t first = t0 > 0 ? static_cast<int64_t>(std::ceil(t0 * length)) : 0;
  const int64_t last = static_cast<int64_t>(std::ceil(std::min<double>(length, t1 * length + 1)));
  if (first >= last) return;
  // Only a circle wider than the surface's diagonal can cover it.
  if (dLargest > std::hypot(static_cast<double>(target.GetWidth()), static_cast<double>(target.GetHeight())))
    first = FirstStepToDraw(target, run, first, last);
  for (int64_t j = first; j < last; ++j) {
    const RunStep step = run.Step(j);
    target.Fill(step.x, step.y, step.circle.dDiameter,
                style.bMonochrome ? 0 : ShadedColour(style.crPen, step.circle.dShade));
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
  target.Finish();
}
