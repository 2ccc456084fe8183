// Where the renderer's circles go: a platform bitmap (anti-aliased or not), or for a 1-bit image
// straight into the canvas's bits, where any circle is ink whatever its colour.
#ifndef VTPAD_SIGUTILS_IMAGE_CIRCLE_STAMP_H
#define VTPAD_SIGUTILS_IMAGE_CIRCLE_STAMP_H

#include <cstdint>

#include "bitmap_handle.h"
#include "image/bitmap_canvas.h"

class CCircleStamp {
 public:
  virtual ~CCircleStamp() = default;
  virtual int32_t GetWidth() const noexcept = 0;
  virtual int32_t GetHeight() const noexcept = 0;
  // Fills the circle of the diameter around (cx, cy) with the opaque colour 0x00RRGGBB.
  virtual void Fill(double cx, double cy, double dDiameter, uint32_t rgb) noexcept = 0;
};

class CBitmapStamp final : public CCircleStamp {
 public:
  CBitmapStamp(HBITMAP hbm, bool bAntialias) noexcept : m_hbm(hbm), m_bAntialias(bAntialias) {}
  int32_t GetWidth() const noexcept override { return m_hbm->width; }
  int32_t GetHeight() const noexcept override { return m_hbm->height; }
  void Fill(double cx, double cy, double dDiameter, uint32_t rgb) noexcept override;

 private:
  HBITMAP m_hbm;
  bool m_bAntialias;
};

// Aliased circles that clear the bits of a 1-bit canvas.
class CCanvasInkStamp final : public CCircleStamp {
 public:
  explicit CCanvasInkStamp(CBitmapCanvas& canvas) noexcept : m_canvas(canvas) {}
  int32_t GetWidth() const noexcept override { return m_canvas.GetWidth(); }
  int32_t GetHeight() const noexcept override { return m_canvas.GetHeight(); }
  void Fill(double cx, double cy, double dDiameter, uint32_t rgb) noexcept override;

 private:
  CBitmapCanvas& m_canvas;
};

#endif
