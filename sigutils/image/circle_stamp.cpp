#include "image/circle_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Below this diameter a circle is drawn on a platform bitmap at once: alone, its rows cost less
// than keeping it; with threads to share the painting of those kept, it is worth keeping sooner.
double SmallestKeptDiameter() noexcept {
  static const double dDiameter = std::thread::hardware_concurrency() > 1 ? 32 : 80;
  return dDiameter;
}

// Clears pixels x0..x1 of a row packed eight a byte, most significant bit first.
void ClearBits(BYTE* pRow, int64_t x0, int64_t x1) {
  const int64_t first = x0 / 8, last = x1 / 8;
  const unsigned head = 0xFFu >> (x0 % 8);          // bits from x0 to the end of its byte
  const unsigned tail = 0xFFu << (7 - x1 % 8) & 0xFFu;  // bits from the start of x1's byte to x1
  if (first == last) {
    pRow[first] &= static_cast<BYTE>(~(head & tail));
    return;
  }
  pRow[first] &= static_cast<BYTE>(~head);
  if (last > first + 1) std::memset(pRow + first + 1, 0, static_cast<std::size_t>(last - first - 1));
  pRow[last] &= static_cast<BYTE>(~tail);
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
  if (!bFarWider && (!bThin || m_wideCircles.IsKeeping()) && m_wideCircles.Keep(circle, rgb)) return;
  m_wideCircles.Paint();  // they came first
  imaging::fill_circle(m_hbm, circle.cx, circle.cy, circle.diameter, rgb, m_bAntialias, pNext);
}

void CBitmapStamp::Flush() noexcept { m_wideCircles.Paint(); }

// Every pixel takes the colour: the circles kept are hidden under it.
void CBitmapStamp::FillSurface(uint32_t rgb, const imaging::painted_circle* pNext) noexcept {
  m_wideCircles.Drop();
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

// A span per row costs no more memory than the canvas's own rows when these are 8 bytes or more;
// narrower canvases (and a machine out of memory) have their bits written at once.
bool CCanvasInkStamp::KeepsSpans() noexcept {
  if (!m_bTriedPending) {
    m_bTriedPending = true;
    if (m_canvas.GetStride() >= static_cast<int32_t>(sizeof(Span))) {
      try {
        m_pending.resize(static_cast<std::size_t>(m_canvas.GetHeight()));
      } catch (const std::bad_alloc&) {
        m_pending.clear();
      }
    }
  }
  return !m_pending.empty();
}

BYTE* CCanvasInkStamp::RowBits(int64_t y) noexcept {
  return m_canvas.GetPixels() + (m_canvas.GetHeight() - 1 - y) * m_canvas.GetStride();  // rows are stored bottom-up
}

void CCanvasInkStamp::ClearRows(int64_t first, int64_t last) noexcept {
  for (int64_t y = first; y <= last; ++y) ClearBits(RowBits(y), 0, m_canvas.GetWidth() - 1);
}

void CCanvasInkStamp::WriteKept(int64_t y) noexcept {
  Span& kept = m_pending[static_cast<std::size_t>(y)];
  ClearBits(RowBits(y), kept.x0, kept.x1);
  kept = {};
}

void CCanvasInkStamp::InkSpan(int64_t y, int32_t x0, int32_t x1) noexcept {
  if (m_pending.empty())
    ClearBits(RowBits(y), x0, x1);
  else
    Ink(y, x0, x1);
}

void CCanvasInkStamp::FillCircle(const imaging::painted_circle& circle, uint32_t, const imaging::painted_circle*) noexcept {
  if (m_canvas.GetPixels() == nullptr || m_canvas.GetBitsPerPixel() != 1) return;
  m_chain.Add(circle);
}

// Rows that the circle inks from edge to edge join those kept whole; the rest go one by one.
void CCanvasInkStamp::InkWhole(const imaging::painted_circle& circle) noexcept {
  const int64_t width = m_canvas.GetWidth(), height = m_canvas.GetHeight();
  const double cx = circle.cx, cy = circle.cy, r = circle.diameter / 2;
  if (!imaging::detail::circle_touches(cx, cy, r, width, height)) return;
  const int64_t y0 = std::max<int64_t>(0, imaging::detail::floor_to_int(cy - r));
  const int64_t y1 = std::min<int64_t>(height - 1, imaging::detail::floor_to_int(cy + r));
  imaging::detail::split_at_whole_rows(
      imaging::detail::whole_rows(cx, cy, r, width), y0, y1,
      [&](int64_t first, int64_t last) { InkWholeRows({first, last}); },
      [&](int64_t first, int64_t last) { InkRows(circle, first, last); });
  InkCentre(circle);
}

// The pixel under the centre is ink however small the circle.
void CCanvasInkStamp::InkCentre(const imaging::painted_circle& circle) noexcept {
  const int64_t px = imaging::detail::floor_to_int(circle.cx), py = imaging::detail::floor_to_int(circle.cy);
  if (px < 0 || py < 0 || px >= m_canvas.GetWidth() || py >= m_canvas.GetHeight()) return;
  if (KeepsSpans()) {
    m_firstPending = std::min(m_firstPending, py);
    m_lastPending = std::max(m_lastPending, py);
  }
  InkSpan(py, static_cast<int32_t>(px), static_cast<int32_t>(px));
}

// The next circle is not asked what it will ink: a bit inked twice costs next to nothing, and kept
// spans write each row once anyway.
void CCanvasInkStamp::InkRows(const imaging::painted_circle& circle, int64_t first, int64_t last) noexcept {
  if (first > last) return;
  const bool bKeep = KeepsSpans();  // asked once: rows are this stamp's hot loop
  if (bKeep) {
    m_firstPending = std::min(m_firstPending, first);
    m_lastPending = std::max(m_lastPending, last);
  }
  imaging::detail::row_spans spans;
  for (int64_t from = first; from <= last; from += imaging::detail::row_spans::max_rows) {
    const int n = static_cast<int>(std::min<int64_t>(imaging::detail::row_spans::max_rows, last - from + 1));
    spans.compute(circle.cx, circle.cy, circle.diameter / 2, from, n, m_canvas.GetWidth(), false);
    for (int k = 0; k < n; ++k) {
      if (spans.x0[k] > spans.x1[k]) continue;
      if (bKeep)
        Ink(from + k, spans.x0[k], spans.x1[k]);
      else
        ClearBits(RowBits(from + k), spans.x0[k], spans.x1[k]);
    }
  }
}

// Whole rows of circles one after another overlap or meet: they are written once, as one band.
void CCanvasInkStamp::InkWholeRows(const imaging::detail::row_range& rows) noexcept {
  if (m_wholeRows.first > m_wholeRows.last) {
    m_wholeRows = rows;
  } else if (rows.first <= m_wholeRows.last + 1 && rows.last + 1 >= m_wholeRows.first) {
    m_wholeRows = {std::min(m_wholeRows.first, rows.first), std::max(m_wholeRows.last, rows.last)};
  } else {
    WriteWholeRows();
    m_wholeRows = rows;
  }
}

void CCanvasInkStamp::WriteWholeRows() noexcept {
  ClearRows(m_wholeRows.first, m_wholeRows.last);
  m_wholeRows = {};
}

void CCanvasInkStamp::Flush() noexcept {
  if (m_canvas.GetPixels() == nullptr) return;
  m_chain.End();
  WriteWholeRows();
  for (int64_t y = m_firstPending; y <= m_lastPending; ++y) {
    const Span& kept = m_pending[static_cast<std::size_t>(y)];
    if (kept.x0 <= kept.x1) WriteKept(y);
  }
  m_firstPending = std::numeric_limits<int64_t>::max();
  m_lastPending = -1;
}

// Every pixel becomes ink, so no kept span needs writing any more.
void CCanvasInkStamp::FillSurface(uint32_t, const imaging::painted_circle*) noexcept {
  if (m_canvas.GetPixels() == nullptr || m_canvas.GetBitsPerPixel() != 1 || m_canvas.GetWidth() < 1) return;
  ClearRows(0, m_canvas.GetHeight() - 1);
  m_chain.Forget();
  for (int64_t y = m_firstPending; y <= m_lastPending; ++y) m_pending[static_cast<std::size_t>(y)] = {};
  m_wholeRows = {};
  m_firstPending = std::numeric_limits<int64_t>::max();
  m_lastPending = -1;
}
