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
// The pen's diameter before it is held at one pixel at least: linear in the width w and in q.
double PenDiameter(int32_t nPenWidth, bool bPressureWidth, double dWidth, double q) {
  if (nPenWidth == 0) return dWidth;
  const double dPen = std::fabs(static_cast<double>(nPenWidth));
  return bPressureWidth ? 2 * dPen * q : dPen;
}

Circle CircleFor(int32_t nPenWidth, bool bPressureWidth, double dWidth, double q, bool bMonochrome) {
  const double dDiameter = std::max(1.0, PenDiameter(nPenWidth, bPressureWidth, dWidth, q));
  if (nPenWidth == 0) return {dDiameter, bMonochrome ? 0 : std::min(0.7, 1 - std::sqrt(std::sqrt(q)))};
  if (nPenWidth > 0) return {dDiameter, 0};
  return {dDiameter, bPressureWidth ? std::min(0.7, 1 - std::sqrt(std::sqrt(q))) : 1 - q};
}

// The pen colour (COLORREF) lightened towards white by the shade, as 0x00RRGGBB. Wild samples
// can drive the shade beyond 0..1 or to infinity; it is held there, so that the colour lies
// between the pen's and white.
uint32_t ShadedColour(DWORD crPen, double dShade) {
  // An unshaded pen (every pen of fixed width, and a shade that is not a number) is the pen colour
  // itself, circle after circle.
  if (!(dShade > 0)) return ((crPen & 0xFFu) << 16) | (crPen & 0xFF00u) | ((crPen >> 16) & 0xFFu);
  dShade = std::min(dShade, 1.0);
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
  double dPenDiameter;  // the circle's diameter before it is held at one pixel at least
};

class Run {
 public:
  Run(const PenPoint& from, const PenPoint& to, const PenStyle& style)
      : m_from(from), m_dX(to.x - from.x), m_dY(to.y - from.y), m_dW(to.w - from.w),
        m_length(std::max(std::fabs(m_dX), std::fabs(m_dY))), m_style(style) {}

  float Length() const { return m_length; }

  RunStep Step(int64_t j) const {
    const float t = static_cast<float>(j) / m_length;
    const double wj = m_from.w + m_dW * t, q = wj / (50 * m_style.K);
    return {m_from.x + m_dX * t, m_from.y + m_dY * t,
            CircleFor(m_style.nPenWidth, m_style.bPressureWidth, wj, q, m_style.bMonochrome),
            PenDiameter(m_style.nPenWidth, m_style.bPressureWidth, wj, q)};
  }

  // The largest circle of the run is at one of its ends: diameters grow with the pen width,
  // which changes linearly along the run (and are at least 1).
  double LargestDiameter() const { return std::max(EndDiameter(m_from.w), EndDiameter(m_from.w + m_dW)); }

  float dX() const { return m_dX; }
  float dY() const { return m_dY; }

 private:
  double EndDiameter(double w) const {
    return CircleFor(m_style.nPenWidth, m_style.bPressureWidth, w, w / (50 * m_style.K), m_style.bMonochrome).dDiameter;
  }

  PenPoint m_from;
  float m_dX, m_dY, m_dW, m_length;
  PenStyle m_style;
};

// Along a run the centre moves and the diameter changes linearly, so the distance measures below
// are convex in the step: the steps where one is at most 0 lie together, and are found by search.

// The step in [lo, hi) where the convex measure is smallest.
template <class Measure>
int64_t SmallestAt(int64_t lo, int64_t hi, Measure measure) {
  --hi;
  while (hi - lo > 2) {
    const int64_t m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (measure(m1) <= measure(m2))
      hi = m2;
    else
      lo = m1;
  }
  int64_t best = lo;
  for (int64_t j = lo + 1; j <= hi; ++j)
    if (measure(j) < measure(best)) best = j;
  return best;
}

// The last step of [from, to) at which the predicate, true at from, still holds.
template <class Predicate>
int64_t LastWhere(int64_t from, int64_t to, Predicate holds) {
  while (to - from > 1) {
    const int64_t mid = from + (to - from) / 2;
    if (holds(mid))
      from = mid;
    else
      to = mid;
  }
  return from;
}

// How far the step's circle is from covering the whole surface (at most 0 when it covers it).
double CoverGap(const CCircleStamp& target, const RunStep& step) {
  const double dx = std::max<double>(step.x, target.GetWidth() - step.x);
  const double dy = std::max<double>(step.y, target.GetHeight() - step.y);
  return std::hypot(dx, dy) - (step.circle.dDiameter / 2 - 1);
}

// How far the step's centre is from the surface.
double DistanceToSurface(const CCircleStamp& target, const RunStep& step) {
  const double dx = std::max({0.0, -static_cast<double>(step.x), step.x - static_cast<double>(target.GetWidth())});
  const double dy = std::max({0.0, -static_cast<double>(step.y), step.y - static_cast<double>(target.GetHeight())});
  return std::hypot(dx, dy);
}

// The steps of [first, last) at which the convex measure is at most 0, as [from, to); empty
// (from == to) when there are none.
template <class Measure>
std::pair<int64_t, int64_t> StepsWhereAtMostZero(int64_t first, int64_t last, Measure measure) {
  const int64_t nearest = SmallestAt(first, last, measure);
  if (measure(nearest) > 0) return {first, first};
  auto within = [&](int64_t j) { return measure(j) <= 0; };
  // Mirrored: the first such step is the last one counted backwards from the nearest.
  const int64_t from = nearest - LastWhere(0, nearest - first + 1, [&](int64_t k) { return within(nearest - k); });
  return {from, LastWhere(nearest, last, within) + 1};
}

// Narrows [first, last) to the steps whose circles may touch the surface. A circle touches it
// when its centre is nearer than its radius (plus a margin): with the pen's linear diameter, or
// within a few pixels for the circles held at one pixel; each of the two is convex.
void KeepTouchingSteps(const CCircleStamp& target, const Run& run, int64_t& first, int64_t& last) {
  const auto wide = StepsWhereAtMostZero(first, last, [&](int64_t j) {
    const RunStep step = run.Step(j);
    return DistanceToSurface(target, step) - (step.dPenDiameter / 2 + 2);
  });
  const auto thin = StepsWhereAtMostZero(first, last, [&](int64_t j) { return DistanceToSurface(target, run.Step(j)) - 3; });
  const bool bWide = wide.first < wide.second, bThin = thin.first < thin.second;
  if (!bWide && !bThin) {
    last = first;
    return;
  }
  first = !bThin ? wide.first : !bWide ? thin.first : std::min(wide.first, thin.first);
  last = !bThin ? wide.second : !bWide ? thin.second : std::max(wide.second, thin.second);
}

// A circle that covers the surface hides every circle before it. When a step of [first, last)
// covers it, the latest such step is where drawing may begin; otherwise first.
int64_t FirstStepToDraw(const CCircleStamp& target, const Run& run, int64_t first, int64_t last) {
  const int64_t nearest = SmallestAt(first, last, [&](int64_t j) { return CoverGap(target, run.Step(j)); });
  auto covers = [&](int64_t j) {
    const RunStep step = run.Step(j);
    return target.Covers(step.x, step.y, step.circle.dDiameter);
  };
  return covers(nearest) ? LastWhere(nearest, last, covers) : first;
}

// The circles from one point towards the next, one per pixel step; the next point's own circle
// belongs to the following run. Only the steps whose circles can touch the surface are taken,
// and of those none before one that covers the whole surface.
void DrawRun(CCircleStamp& target, const PenPoint& from, const PenPoint& to, const PenStyle& style) {
  // A sample with a coordinate that is no number has no place: no run leads to or from it (its
  // circles would all be left out, one step at a time).
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
  const Run run(from, to, style);
  const float length = run.Length();
  // Beyond this, steps of one pixel are no longer representable: such a run is no stroke.
  if (!(length > 0 && length < 1e12f)) return;
  const double dLargest = run.LargestDiameter();
  const auto [t0, t1] = VisiblePart(target, from.x, from.y, run.dX(), run.dY(), dLargest / 2 + 2);
  if (t0 > t1) return;
  int64_t first = t0 > 0 ? static_cast<int64_t>(std::ceil(t0 * length)) : 0;
  int64_t last = static_cast<int64_t>(std::ceil(std::min<double>(length, t1 * length + 1)));
  if (first >= last) return;
  const double dDiagonal = std::hypot(static_cast<double>(target.GetWidth()), static_cast<double>(target.GetHeight()));
  // A run of wide circles is clipped by a box around the surface as wide as its largest circle,
  // which holds many steps whose circles miss the surface.
  if (last - first > 2 * dDiagonal) KeepTouchingSteps(target, run, first, last);
  // Only a circle wider than the surface's diagonal can cover it.
  if (first < last && dLargest > dDiagonal) first = FirstStepToDraw(target, run, first, last);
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
