#include "image/circle_stamp.h"

#include <cstring>

#include "circle_fill.h"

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

void CBitmapStamp::Fill(double cx, double cy, double dDiameter, uint32_t rgb) noexcept {
  imaging::fill_circle(m_hbm, cx, cy, dDiameter, rgb, m_bAntialias);
}

void CCanvasInkStamp::Fill(double cx, double cy, double dDiameter, uint32_t) noexcept {
  BYTE* pPixels = m_canvas.GetPixels();
  if (pPixels == nullptr || m_canvas.GetBitsPerPixel() != 1) return;
  const int64_t height = m_canvas.GetHeight(), stride = m_canvas.GetStride();
  imaging::aliased_circle_spans(cx, cy, dDiameter, m_canvas.GetWidth(), height, [&](int64_t y, int64_t x0, int64_t x1) {
    ClearBits(pPixels + (height - 1 - y) * stride, x0, x1);  // rows are stored bottom-up
  });
}
