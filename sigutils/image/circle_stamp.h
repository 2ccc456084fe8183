// Where the renderer's circles go: a platform bitmap (anti-aliased or not), or for a 1-bit image
// straight into the canvas's bits, where any circle is ink whatever its colour.
#ifndef VTPAD_SIGUTILS_IMAGE_CIRCLE_STAMP_H
#define VTPAD_SIGUTILS_IMAGE_CIRCLE_STAMP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap_handle.h"
#include "circle_fill.h"
#include "image/bitmap_canvas.h"
#include "image/circle_chain.h"
#include "image/row_ink.h"
#include "image/wide_circle_painter.h"

class CCircleStamp {
 public:
  virtual ~CCircleStamp() = default;
  virtual int32_t GetWidth() const noexcept = 0;
  virtual int32_t GetHeight() const noexcept = 0;

  // Fills the circle of the diameter around (cx, cy) with the opaque colour 0x00RRGGBB, over
  // everything filled before. Every pixel comes out as if each circle were drawn in full, one
  // after another, but the work is bounded by the surface, not by the circle: a circle that
  // covers the whole surface is one fill of it; circles wait to be drawn, so that one that covers
  // the surface drops those still waiting, and each leaves out what the next one will paint over
  // whole, whatever the colours; and the stamps below draw wide circles only where they show.
  void Fill(double cx, double cy, double dDiameter, uint32_t rgb) noexcept;
  // Draws what Fill has held back and what waits. Call it once the last circle is filled.
  void Finish() noexcept;
  // Whether the circle holds every pixel of the surface wholly, and so hides all drawn before it.
  bool Covers(double cx, double cy, double dDiameter) const noexcept;

 protected:
  // The circle or the whole surface, leaving out what the next circle (if any) will paint over whole.
  virtual void FillCircle(const imaging::painted_circle& circle, uint32_t rgb,
                          const imaging::painted_circle* pNext) noexcept = 0;
  virtual void FillSurface(uint32_t rgb, const imaging::painted_circle* pNext) noexcept = 0;
  // Writes what the surface has kept back once every circle is drawn.
  virtual void Flush() noexcept {}

 private:
  struct Drawing {
    imaging::painted_circle circle;
    uint32_t rgb = 0;
    bool bSurface = false;  // the whole surface rather than the circle
  };

  void Wait(const Drawing& drawing) noexcept;
  void DrawOldest() noexcept;

  bool m_bSurfacePainted = false;  // the latest drawing taken is a fill of the surface
  uint32_t m_lastRgb = 0;          // and its colour
  // Drawings taken but not yet made, oldest first: enough for the tail of a stroke of wide
  // circles, which the next stroke's covering circle often hides.
  std::array<Drawing, 64> m_waiting;
  std::size_t m_nFirstWaiting = 0;
  std::size_t m_nWaiting = 0;
};

// Circles on a platform bitmap. Wide ones are kept and painted where no other circle settles
// the pixels (see CWideCirclePainter); thin ones, and those far wider than the bitmap, are drawn
// at once.
class CBitmapStamp final : public CCircleStamp {
 public:
  CBitmapStamp(HBITMAP hbm, bool bAntialias) noexcept
      : m_hbm(hbm), m_bAntialias(bAntialias), m_wideCircles(hbm, bAntialias) {}
  int32_t GetWidth() const noexcept override { return m_hbm->width; }
  int32_t GetHeight() const noexcept override { return m_hbm->height; }

 private:
  void FillCircle(const imaging::painted_circle& circle, uint32_t rgb,
                  const imaging::painted_circle* pNext) noexcept override;
  void FillSurface(uint32_t rgb, const imaging::painted_circle* pNext) noexcept override;
  void Flush() noexcept override;

  HBITMAP m_hbm;
  bool m_bAntialias;
  CWideCirclePainter m_wideCircles;
  // The circle drawn at once last, when nothing has been drawn since, and its colour.
  bool m_bInked = false;
  imaging::painted_circle m_inked;
  uint32_t m_inkedRgb = 0;
};

// Aliased circles that clear the bits of a 1-bit canvas (see CRowInk), where of wide circles
// close together only every few are drawn in full, those between them only in the rows where they
// may stick out of their neighbours (see CCircleChain). Wide circles are kept in batches and
// inked by several threads (see InkSideBySide) where the processor runs them.
class CCanvasInkStamp final : public CCircleStamp {
 public:
  explicit CCanvasInkStamp(CBitmapCanvas& canvas) noexcept;
  int32_t GetWidth() const noexcept override { return m_canvas.GetWidth(); }
  int32_t GetHeight() const noexcept override { return m_canvas.GetHeight(); }

 private:
  void FillCircle(const imaging::painted_circle& circle, uint32_t rgb,
                  const imaging::painted_circle* pNext) noexcept override;
  void FillSurface(uint32_t rgb, const imaging::painted_circle* pNext) noexcept override;
  void Flush() noexcept override;
  bool Inks() const noexcept { return m_canvas.GetPixels() != nullptr && m_canvas.GetBitsPerPixel() == 1; }
  bool Keep(const imaging::painted_circle& circle) noexcept;
  void InkKept() noexcept;
  // Where rows keep their spans, as CRowInk takes it: none when they are written at once.
  CRowInk::Span* PendingSpans() noexcept { return m_pending.empty() ? nullptr : m_pending.data(); }

  CBitmapCanvas& m_canvas;
  // A span per row, where rows keep their spans: when these cost no more memory than the
  // canvas's own rows (8 bytes or more), and the machine has it.
  std::vector<CRowInk::Span> m_pending;
  CRowInk m_ink;  // of every row, for circles inked one after another
  CCircleChain m_chain;
  std::size_t m_nHelpers;
  std::vector<imaging::painted_circle> m_kept;  // to be inked side by side
  int64_t m_nRowsKept = 0;                     // their rows
};

#endif
