#include "image/circle_chain.h"

#include <algorithm>
#include <new>
#include <utility>

#include "image/rows_beyond.h"

namespace {

// Circles narrower than this are inked in full: their rows are few anyway.
constexpr double kSmallestChainedDiameter = 48;
// At most this many circles wait between two anchors (a pen crawling along a wide stroke).
constexpr std::size_t kMostBetween = 256;

// Whether rows first..last all lie within a or b.
bool WithinEither(int64_t first, int64_t last, imaging::detail::row_range a, imaging::detail::row_range b) {
  if (a.first > a.last || (b.first <= b.last && b.first < a.first)) std::swap(a, b);
  if (a.first > a.last || first < a.first) return false;
  if (last <= a.last) return true;
  return b.first <= b.last && b.first <= a.last + 1 && last <= b.last;
}

}  // namespace

// A circle near the anchor waits; when one comes too far from it, the latest waiting becomes the
// next anchor and is inked in full. Of those between the two, the middle one is inked in the
// rows where it may stick out of both anchors (RowsBeyondBoth), which gives exactly its pixels
// outside them; then it serves as an anchor for the halves before and after it, and so on: the
// closer two anchors, the less a circle between them can stick out, so that a curving stroke
// costs few rows a circle and a straight one fewer.
void CCircleChain::Add(const imaging::painted_circle& circle) noexcept {
  if (m_bAnchor && !Chains(circle)) End();
  if (m_bAnchor && Chains(circle)) {
    try {
      m_between.push_back(circle);
      return;
    } catch (const std::bad_alloc&) {
      End();
    }
  }
  m_target.InkWhole(circle);
  m_anchor = circle;
  m_bAnchor = true;
}

// Within sqrt(32 r) of the anchor, and within 0.9 r, so that the centres of the circles between
// two anchors mostly lie inside both.
bool CCircleChain::Chains(const imaging::painted_circle& circle) const noexcept {
  const double smaller = std::min(circle.diameter, m_anchor.diameter);
  if (!(smaller >= kSmallestChainedDiameter) || m_between.size() >= kMostBetween) return false;
  const double dx = circle.cx - m_anchor.cx, dy = circle.cy - m_anchor.cy;
  return dx * dx + dy * dy <= std::min(16 * smaller, 0.2 * smaller * smaller);
}

void CCircleChain::End() noexcept {
  if (m_between.empty()) return;
  const imaging::painted_circle next = m_between.back();
  m_target.InkWhole(next);
  InkBetween(0, m_between.size() - 1, m_anchor, next);
  m_anchor = next;
  m_between.clear();
}

void CCircleChain::Forget() noexcept {
  m_between.clear();
  m_bAnchor = false;
}

// The waiting circles first .. last - 1, which lie between two circles whose pixels are all inked.
void CCircleChain::InkBetween(std::size_t first, std::size_t last, const imaging::painted_circle& before,
                              const imaging::painted_circle& after) noexcept {
  if (first >= last) return;
  const std::size_t middle = first + (last - first) / 2;
  const imaging::painted_circle& circle = m_between[middle];
  InkBeyond(circle, before, after);
  InkBetween(first, middle, before, circle);
  InkBetween(middle + 1, last, circle, after);
}

void CCircleChain::InkBeyond(const imaging::painted_circle& circle, const imaging::painted_circle& before,
                             const imaging::painted_circle& after) noexcept {
  const int64_t width = m_target.ChainWidth(), height = m_target.ChainHeight();
  const double cy = circle.cy, r = circle.diameter / 2;
  if (!imaging::detail::circle_touches(circle.cx, cy, r, width, height)) return;
  const int64_t y0 = std::max<int64_t>(0, imaging::detail::floor_to_int(cy - r));
  const int64_t y1 = std::min<int64_t>(height - 1, imaging::detail::floor_to_int(cy + r));
  // On an image narrower than the pen, a circle's rows are mostly rows that the anchors around
  // it (those of the chain's ends, or the nearest) ink from edge to edge.
  auto wholeRows = [&](const imaging::painted_circle& other) {
    return imaging::detail::whole_rows(other.cx, other.cy, other.diameter / 2, width);
  };
  if (WithinEither(y0, y1, wholeRows(m_anchor), wholeRows(m_between.back()))) return;
  if (WithinEither(y0, y1, wholeRows(before), wholeRows(after))) return;
  const RowsBeyond beyond = RowsBeyondBoth(circle, before, after, width);
  if (beyond.bAll) {
    m_target.InkWhole(circle);
    return;
  }
  for (int i = 0; i < beyond.nRanges; ++i)
    m_target.InkRows(circle, std::max(y0, beyond.ranges[i].first), std::min(y1, beyond.ranges[i].last));
  m_target.InkCentre(circle);
}
