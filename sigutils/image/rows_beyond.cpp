#include "image/rows_beyond.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct Vec {
  double x, y;
};

double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

// A stand-in for the angle of (x, y) counter-clockwise from +x that keeps its order: 0 to 4
// for a full turn, without a library call.
double DiamondAngle(double x, double y) {
  if (y >= 0) return x >= 0 ? y / (x + y) : 1 - x / (y - x);
  return x < 0 ? 2 - y / (-x - y) : 3 + x / (x - y);
}

// How far counter-clockwise direction v lies from direction s (unit vectors), 0 to 4 a turn.
double TurnFrom(Vec s, Vec v) { return DiamondAngle(Dot(s, v), Cross(s, v)); }

constexpr double kSlack = 1e-9;  // in cosines and turns, far beyond the rounding of the reckoning

// An arc of directions from c's centre, counter-clockwise from `first` to `last`, or all of them.
struct Arc {
  bool bFull = false;
  Vec first{}, last{};
  bool Holds(Vec v) const { return bFull || TurnFrom(first, v) <= TurnFrom(first, last) + kSlack; }
};

// Disc X (a or b made smaller by the margin) seen from c's centre, which lies inside it.
struct Disc {
  Vec d;       // c's centre less X's
  double len;  // |d|, less than R
  double R;
};

// The directions e in which the point c + rho e lies outside the disc: those with
// d . e > k, k = (R^2 - rho^2 - |d|^2) / (2 rho). None when c (widened to rho) lies inside it.
std::optional<Arc> OutsideArc(const Disc& disc, double rho) {
  const double k = ((disc.R - rho) * (disc.R + rho) - disc.len * disc.len) / (2 * rho);
  if (disc.len == 0) {
    if (k >= 0) return std::nullopt;
    return Arc{true, {}, {}};
  }
  const double cosHalf = k / disc.len;
  if (cosHalf >= 1) return std::nullopt;
  if (cosHalf <= -1) return Arc{true, {}, {}};
  const Vec u{disc.d.x / disc.len, disc.d.y / disc.len}, across{-u.y, u.x};
  const double sinHalf = std::sqrt(1 - cosHalf * cosHalf);
  return Arc{false,
             {cosHalf * u.x - sinHalf * across.x, cosHalf * u.y - sinHalf * across.y},
             {cosHalf * u.x + sinHalf * across.x, cosHalf * u.y + sinHalf * across.y}};
}

// The nearest the rim of the disc comes to c's centre along the directions of the arc: the
// distance along e to the rim falls as d . e grows.
double NearestRim(const Disc& disc, const Arc& arc) {
  const Vec u{disc.len == 0 ? 1 : disc.d.x / disc.len, disc.len == 0 ? 0 : disc.d.y / disc.len};
  const double most = arc.Holds(u) ? 1 : std::max(Dot(u, arc.first), Dot(u, arc.last));
  const double t = disc.len * std::clamp(most, -1.0, 1.0);
  return -t + std::sqrt(std::max(0.0, t * t + (disc.R - disc.len) * (disc.R + disc.len)));
}

// The span of c + t e along one axis, with e on the arc and t from `nearest` to rho: e's
// component along the axis ranges over the ends of the arc and, where the arc holds them, the
// axis's own two directions.
struct Extent {
  double lowest, highest;
};

Extent ExtentOf(const Arc& arc, double centre, double nearest, double rho, bool bAlongY) {
  const double first = bAlongY ? arc.first.y : arc.first.x, last = bAlongY ? arc.last.y : arc.last.x;
  double lowest = std::min(first, last), highest = std::max(first, last);
  if (arc.bFull || arc.Holds(bAlongY ? Vec{0, 1} : Vec{1, 0})) highest = 1;
  if (arc.bFull || arc.Holds(bAlongY ? Vec{0, -1} : Vec{-1, 0})) lowest = -1;
  return {centre + std::min(nearest * lowest, rho * lowest), centre + std::max(nearest * highest, rho * highest)};
}

}  // namespace

// Along each direction e from c's centre the points of c (widened) outside a and b (narrowed)
// are those beyond both rims, at t from max(ta(e), tb(e)) to rho: there are any only where
// c + rho e lies outside both, on the directions both outside arcs share. Their rows follow
// from the heights of those directions and how near the rims come.
RowsBeyond RowsBeyondBoth(const imaging::painted_circle& c, const imaging::painted_circle& a,
                          const imaging::painted_circle& b, int64_t nWidth) noexcept {
  RowsBeyond all;
  all.bAll = true;
  const double rc = c.diameter / 2;
  const double scale = 1 + rc + a.diameter / 2 + b.diameter / 2 + std::fabs(c.cx) + std::fabs(c.cy);
  const double margin = 1e-9 * scale;
  const double rho = rc + margin;
  Disc discs[2];
  const imaging::painted_circle* others[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const Vec d{c.cx - others[i]->cx, c.cy - others[i]->cy};
    discs[i] = {d, std::sqrt(d.x * d.x + d.y * d.y), others[i]->diameter / 2 - margin};
    if (!(discs[i].len < discs[i].R) || !std::isfinite(scale)) return all;
  }
  const std::optional<Arc> outside[2] = {OutsideArc(discs[0], rho), OutsideArc(discs[1], rho)};
  RowsBeyond rows;
  if (!outside[0] || !outside[1]) return rows;  // c lies within one of them
  // The shared directions, as arcs.
  Arc shared[2];
  int nShared = 0;
  const Arc& A = *outside[0];
  const Arc& B = *outside[1];
  if (A.bFull || B.bFull) {
    shared[nShared++] = A.bFull ? B : A;
  } else {
    const bool bAStartsInB = B.Holds(A.first), bAEndsInB = B.Holds(A.last);
    const bool bBStartsInA = A.Holds(B.first), bBEndsInA = A.Holds(B.last);
    const int nStarts = bAStartsInB + bBStartsInA, nEnds = bAEndsInB + bBEndsInA;
    if (nStarts != nEnds) return all;  // arcs meeting at a point: reckoned too close to tell
    if (nStarts == 2) {
      shared[nShared++] = Arc{false, A.first, B.last};
      shared[nShared++] = Arc{false, B.first, A.last};
    } else if (nStarts == 1) {
      shared[nShared++] = Arc{false, bAStartsInB ? A.first : B.first, bAEndsInB ? A.last : B.last};
    }
  }
  // Pixel centres lie half a pixel off the grid: column x at x + 0.5, row y at y + 0.5.
  constexpr double kGridSlack = 1e-6;
  auto missesTheColumns = [&](const Arc& arc, double nearest) {
    const Extent across = ExtentOf(arc, c.cx, nearest, rho, false);
    return across.highest < 0.5 - kGridSlack || across.lowest > static_cast<double>(nWidth) - 0.5 + kGridSlack;
  };
  // Every rim is at least this far from c's centre: enough to tell a piece outside the image.
  const double farFromBoth = std::max(0.0, std::max(discs[0].R - discs[0].len, discs[1].R - discs[1].len));
  for (int i = 0; i < nShared; ++i) {
    if (missesTheColumns(shared[i], std::min(rho, farFromBoth))) continue;
    const double nearest = std::min(rho, std::max(NearestRim(discs[0], shared[i]), NearestRim(discs[1], shared[i])));
    if (missesTheColumns(shared[i], nearest)) continue;
    const Extent down = ExtentOf(shared[i], c.cy, nearest, rho, true);
    rows.ranges[rows.nRanges++] = {imaging::detail::ceil_to_int(down.lowest - 0.5 - kGridSlack),
                                   imaging::detail::floor_to_int(down.highest - 0.5 + kGridSlack)};
  }
  return rows;
}
