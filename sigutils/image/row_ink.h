// Aliased circles inked into a band of rows of a 1-bit canvas, where any circle is ink whatever
// its colour. Ink is a union, whatever the order: where circles drawn one after another overlap
// in a row, that row is written once for all of them, so a wide pen costs a span per row and
// circle rather than the bytes of every circle; and the rows that circles ink from edge to edge
// are kept as one band, so that a pen wider than the image costs a few rows a circle however
// tall it is. Inks of bands that do not overlap can work side by side.
#ifndef VTPAD_SIGUTILS_IMAGE_ROW_INK_H
#define VTPAD_SIGUTILS_IMAGE_ROW_INK_H

#include <algorithm>
#include <cstdint>
#include <limits>

#include "circle_fill.h"
#include "image/bitmap_canvas.h"
#include "image/circle_chain.h"

class CRowInk final : public CChainTarget {
 public:
  // The pixels of a row inked but not yet written; empty when x0 > x1.
  struct Span {
    int32_t x0 = 1, x1 = 0;
  };

  // Inks rows band.first..band.last of the 1-bit canvas. With pPending, a span for each row of
  // the canvas, empty, the rows keep their spans there; without, spans are written at once.
  CRowInk(CBitmapCanvas& canvas, Span* pPending, imaging::detail::row_range band) noexcept
      : m_canvas(canvas), m_pPending(pPending), m_band(band) {}

  int64_t ChainWidth() const noexcept override { return m_canvas.GetWidth(); }
  int64_t ChainHeight() const noexcept override { return m_canvas.GetHeight(); }
  void InkWhole(const imaging::painted_circle& circle) noexcept override;
  void InkRows(const imaging::painted_circle& circle, int64_t first, int64_t last) noexcept override;
  void InkCentre(const imaging::painted_circle& circle) noexcept override;
  // Writes what is kept.
  void Write() noexcept;
  // Every pixel of the band becomes ink; nothing kept needs writing any more.
  void InkEverything() noexcept;

 private:
  BYTE* RowBits(int64_t y) noexcept;
  void ClearRows(int64_t first, int64_t last) noexcept;
  void WriteKept(int64_t y) noexcept;
  void NoteKept(int64_t first, int64_t last) noexcept;
  void InkWholeRows(const imaging::detail::row_range& rows) noexcept;
  void WriteWholeRows() noexcept;

  // A span that meets or touches the one kept for its row joins it; one apart from it has the
  // kept one written and takes its place.
  void Ink(int64_t y, int32_t x0, int32_t x1) noexcept {
    Span& kept = m_pPending[y];
    if (kept.x0 <= kept.x1 && (x0 > kept.x1 + 1 || x1 + 1 < kept.x0)) WriteKept(y);
    kept = kept.x0 > kept.x1 ? Span{x0, x1} : Span{std::min(kept.x0, x0), std::max(kept.x1, x1)};
  }

  CBitmapCanvas& m_canvas;
  Span* m_pPending;
  imaging::detail::row_range m_band;
  int64_t m_firstPending = std::numeric_limits<int64_t>::max(), m_lastPending = -1;  // the rows that may hold a span
  imaging::detail::row_range m_wholeRows;  // rows inked from edge to edge but not yet written
};

#endif
