#include "image/circle_stamp.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "image/ink_side_by_side.h"
#include "image/side_by_side.h"

namespace {

// Below this diameter a circle is drawn on a platform bitmap at once: alone, its rows cost less
// than keeping it; with threads to share the painting of those kept, it is worth keeping sooner.
double SmallestKeptDiameter() noexcept {
  static const double dDiameter = side_by_side::HelpersAvailable() > 0 ? 32 : 80;
  return dDiameter;
}

// Circles kept to be inked side by side at most, the rows between them that make threads worth
// starting (below, a batch is inked one circle after another), and the narrowest kept.
constexpr std::size_t kMostKeptForInk = std::size_t{1} << 16;
constexpr int64_t kRowsForInkHelpers = int64_t{1} << 17;
constexpr double kSmallestKeptForInk = 48;

std::vector<CRowInk::Span> SpansFor(const CBitmapCanvas& canvas) noexcept {
  if (canvas.GetStride() < static_cast<int32_t>(sizeof(CRowInk::Span)) || canvas.GetHeight() < 1) return {};
  try {
    return std::vector<CRowInk::Span>(static_cast<std::size_t>(canvas.GetHeight()));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace

void CCircleStamp::Fill(double cx, double cy, double dDiameter, uint32_t rgb) noexcept {
  if (Covers(cx, cy, dDiameter)) {
    m_nWaiting = 0;  // hidden under this one, as is everything waiting to be drawn
    Wait({{cx, cy, dDiameter}, rgb, true});
    m_bSurfacePainted = true;
    m_lastRgb = rgb;
    return;
  }
  if (m_bSurfacePainted && rgb == m_lastRgb) return;  // every pixel has this colour already
  Wait({{cx, cy, dDiameter}, rgb, false});
  m_bSurfacePainted = false;
}

void CCircleStamp::Wait(const Drawing& drawing) noexcept {
  if (m_nWaiting == m_waiting.size()) DrawOldest();
  m_waiting[(m_nFirstWaiting + m_nWaiting++) % m_waiting.size()] = drawing;
}

// Every circle is opaque where it covers a pixel whole, so what the next one covers whole is
// painted over whatever the colours: the one before leaves it out. A stroke of wide circles in
// changing shades then costs what shows of each, not the area of each.
void CCircleStamp::DrawOldest() noexcept {
  const Drawing& oldest = m_waiting[m_nFirstWaiting];
  // Only the first of those waiting can be a fill of the surface: it drops all before it.
  const imaging::painted_circle* pNext =
      m_nWaiting > 1 ? &m_waiting[(m_nFirstWaiting + 1) % m_waiting.size()].circle : nullptr;
  if (oldest.bSurface)
    FillSurface(oldest.rgb, pNext);
  else
    FillCircle(oldest.circle, oldest.rgb, pNext);
  m_nFirstWaiting = (m_nFirstWaiting + 1) % m_waiting.size();
  --m_nWaiting;
}

void CCircleStamp::Finish() noexcept {
  while (m_nWaiting > 0) DrawOldest();
  Flush();
}

// Every pixel centre, anti-aliased or not, lies within r - 0.5 of the centre; one pixel more keeps
// rounding on the safe side.
bool CCircleStamp::Covers(double cx, double cy, double dDiameter) const noexcept {
  const double reach = dDiameter / 2 - 1;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !(reach > 0) || !std::isfinite(reach)) return false;
  const double dx = std::max(cx, GetWidth() - cx), dy = std::max(cy, GetHeight() - cy);
  return dx * dx + dy * dy <= reach * reach;
}

void CBitmapStamp::FillCircle(const imaging::painted_circle& circle, uint32_t rgb,
                              const imaging::painted_circle* pNext) noexcept {
  // A thin circle among wide ones is kept with them, in its place. A circle far wider than the
  // bitmap is mostly rows it covers from edge to edge, which fill_circle fills at once and leaves
  // to the next circle where that covers them too.
  const bool bThin = circle.diameter < SmallestKeptDiameter(), bFarWider = circle.diameter > 2.0 * m_hbm->width;
  if (!bFarWider && (!bThin || m_wideCircles.IsKeeping()) && m_wideCircles.Keep(circle, rgb)) {
    m_bInked = false;
    return;
  }
  m_wideCircles.Paint();  // they came first
  const bool bSameInk = m_bInked && ((m_inkedRgb ^ rgb) & 0xFFFFFFu) == 0;
  imaging::fill_circle(m_hbm, circle.cx, circle.cy, circle.diameter, rgb, m_bAntialias, pNext,
                       bSameInk ? &m_inked : nullptr);
  m_bInked = true;
  m_inked = circle;
  m_inkedRgb = rgb;
}

// The bitmap is the caller's again: what the last circle filled may be drawn over.
void CBitmapStamp::Flush() noexcept {
  m_wideCircles.Finish();
  m_bInked = false;
}

// Every pixel takes the colour: the circles kept are hidden under it.
void CBitmapStamp::FillSurface(uint32_t rgb, const imaging::painted_circle* pNext) noexcept {
  m_wideCircles.Drop();
  m_bInked = false;
  const uint32_t argb = 0xFF000000u | (rgb & 0xFFFFFFu);
  const int64_t width = m_hbm->width, height = m_hbm->height;
  uint32_t* pPixels = m_hbm->argb.data();
  const imaging::painted_circle* pTouching = imaging::detail::touching(pNext, width, height);
  for (int64_t y = 0; y < height; ++y) {
    uint32_t* pRow = pPixels + y * width;
    imaging::detail::outside_held(0, width - 1, imaging::detail::held_row(pTouching, m_bAntialias, y, width),
                                  [&](int64_t x0, int64_t x1) { std::fill(pRow + x0, pRow + x1 + 1, argb); });
  }
}

CCanvasInkStamp::CCanvasInkStamp(CBitmapCanvas& canvas) noexcept
    : m_canvas(canvas),
      m_pending(SpansFor(canvas)),
      m_ink(canvas, PendingSpans(), {0, canvas.GetHeight() - 1}),
      m_chain(m_ink),
      m_nHelpers(side_by_side::HelpersAvailable()) {}

void CCanvasInkStamp::FillCircle(const imaging::painted_circle& circle, uint32_t, const imaging::painted_circle*) noexcept {
  if (!Inks()) return;
  // Narrower circles are inked whole by the chain, in few rows; far wider ones are mostly rows
  // inked from edge to edge, a few a circle: those are inked at once. Ink is a union: in its place
  // or not, a circle inks the same pixels.
  const bool bWide = circle.diameter >= kSmallestKeptForInk && circle.diameter <= 2.0 * m_canvas.GetWidth();
  if (!bWide || m_nHelpers == 0 || !Keep(circle)) m_chain.Add(circle);
}

bool CCanvasInkStamp::Keep(const imaging::painted_circle& circle) noexcept {
  if (m_kept.size() >= kMostKeptForInk) InkKept();
  try {
    m_kept.push_back(circle);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_nRowsKept += static_cast<int64_t>(std::min(circle.diameter, static_cast<double>(m_canvas.GetHeight())));
  return true;
}

void CCanvasInkStamp::InkKept() noexcept {
  if (m_kept.empty()) return;
  bool bInked = false;
  if (m_nRowsKept >= kRowsForInkHelpers) {
    // The bands keep their spans where the chain keeps its own: what it holds is written first.
    m_chain.End();
    m_ink.Write();
    bInked = InkSideBySide(m_canvas, PendingSpans(), m_kept, m_nHelpers);
  }
  if (!bInked)
    for (const imaging::painted_circle& circle : m_kept) m_chain.Add(circle);
  m_kept.clear();
  m_nRowsKept = 0;
}

void CCanvasInkStamp::Flush() noexcept {
  if (!Inks()) return;
  InkKept();
  m_chain.End();
  m_ink.Write();
}

// Every pixel becomes ink, so nothing kept needs inking or writing any more.
void CCanvasInkStamp::FillSurface(uint32_t, const imaging::painted_circle*) noexcept {
  if (!Inks() || m_canvas.GetWidth() < 1) return;
  m_kept.clear();
  m_nRowsKept = 0;
  m_chain.Forget();
  m_ink.InkEverything();
}
