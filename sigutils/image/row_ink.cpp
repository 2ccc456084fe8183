#include "image/row_ink.h"

#include <cstring>

namespace {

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

BYTE* CRowInk::RowBits(int64_t y) noexcept {
  return m_canvas.GetPixels() + (m_canvas.GetHeight() - 1 - y) * m_canvas.GetStride();  // rows are stored bottom-up
}

void CRowInk::ClearRows(int64_t first, int64_t last) noexcept {
  for (int64_t y = first; y <= last; ++y) ClearBits(RowBits(y), 0, m_canvas.GetWidth() - 1);
}

void CRowInk::WriteKept(int64_t y) noexcept {
  Span& kept = m_pPending[y];
  ClearBits(RowBits(y), kept.x0, kept.x1);
  kept = {};
}

void CRowInk::NoteKept(int64_t first, int64_t last) noexcept {
  m_firstPending = std::min(m_firstPending, first);
  m_lastPending = std::max(m_lastPending, last);
}

// Rows that the circle inks from edge to edge join those kept whole; the rest go one by one.
void CRowInk::InkWhole(const imaging::painted_circle& circle) noexcept {
  const int64_t width = m_canvas.GetWidth(), height = m_canvas.GetHeight();
  const double cx = circle.cx, cy = circle.cy, r = circle.diameter / 2;
  if (!imaging::detail::circle_touches(cx, cy, r, width, height)) return;
  const int64_t y0 = std::max<int64_t>(0, imaging::detail::floor_to_int(cy - r));
  const int64_t y1 = std::min<int64_t>(height - 1, imaging::detail::floor_to_int(cy + r));
  imaging::detail::split_at_whole_rows(
      imaging::detail::whole_rows(cx, cy, r, width), std::max(y0, m_band.first), std::min(y1, m_band.last),
      [&](int64_t first, int64_t last) { InkWholeRows({first, last}); },
      [&](int64_t first, int64_t last) { InkRows(circle, first, last); });
  InkCentre(circle);
}

// The pixel under the centre is ink however small the circle.
void CRowInk::InkCentre(const imaging::painted_circle& circle) noexcept {
  const int64_t px = imaging::detail::floor_to_int(circle.cx), py = imaging::detail::floor_to_int(circle.cy);
  if (px < 0 || py < m_band.first || px >= m_canvas.GetWidth() || py > m_band.last) return;
  if (m_pPending == nullptr) {
    ClearBits(RowBits(py), px, px);
    return;
  }
  NoteKept(py, py);
  Ink(py, static_cast<int32_t>(px), static_cast<int32_t>(px));
}

// The next circle is not asked what it will ink: a bit inked twice costs next to nothing, and kept
// spans write each row once anyway.
void CRowInk::InkRows(const imaging::painted_circle& circle, int64_t first, int64_t last) noexcept {
  first = std::max(first, m_band.first);
  last = std::min(last, m_band.last);
  if (first > last) return;
  if (m_pPending != nullptr) NoteKept(first, last);
  imaging::detail::row_spans spans;
  for (int64_t from = first; from <= last; from += imaging::detail::row_spans::max_rows) {
    const int n = static_cast<int>(std::min<int64_t>(imaging::detail::row_spans::max_rows, last - from + 1));
    spans.compute(circle.cx, circle.cy, circle.diameter / 2, from, n, m_canvas.GetWidth(), false);
    for (int k = 0; k < n; ++k) {
      if (spans.x0[k] > spans.x1[k]) continue;
      if (m_pPending != nullptr)
        Ink(from + k, static_cast<int32_t>(spans.x0[k]), static_cast<int32_t>(spans.x1[k]));
      else
        ClearBits(RowBits(from + k), spans.x0[k], spans.x1[k]);
    }
  }
}

// Whole rows of circles one after another overlap or meet: they are written once, as one band.
void CRowInk::InkWholeRows(const imaging::detail::row_range& rows) noexcept {
  if (m_wholeRows.first > m_wholeRows.last) {
    m_wholeRows = rows;
  } else if (rows.first <= m_wholeRows.last + 1 && rows.last + 1 >= m_wholeRows.first) {
    m_wholeRows = {std::min(m_wholeRows.first, rows.first), std::max(m_wholeRows.last, rows.last)};
  } else {
    WriteWholeRows();
    m_wholeRows = rows;
  }
}

void CRowInk::WriteWholeRows() noexcept {
  ClearRows(m_wholeRows.first, m_wholeRows.last);
  m_wholeRows = {};
}

void CRowInk::Write() noexcept {
  WriteWholeRows();
  for (int64_t y = m_firstPending; y <= m_lastPending; ++y) {
    const Span& kept = m_pPending[y];
    if (kept.x0 <= kept.x1) WriteKept(y);
  }
  m_firstPending = std::numeric_limits<int64_t>::max();
  m_lastPending = -1;
}

void CRowInk::InkEverything() noexcept {
  ClearRows(m_band.first, m_band.last);
  for (int64_t y = m_firstPending; y <= m_lastPending; ++y) m_pPending[y] = {};
  m_wholeRows = {};
  m_firstPending = std::numeric_limits<int64_t>::max();
  m_lastPending = -1;
}
