// A Cairo drawing context on a bitmap handle, as a GDI+ Graphics object on a device context.
// Opaque bitmaps are drawn on in place; a bitmap with transparency is drawn on through a
// premultiplied copy that is written back, straight again, when the canvas ends.
#pragma once

#include <cairo.h>

#include <vector>

#include "bitmap_handle.h"

namespace imaging {

class cairo_canvas {
 public:
  // Throws std::invalid_argument for a null bitmap and std::runtime_error when Cairo fails.
  explicit cairo_canvas(HBITMAP target);
  ~cairo_canvas();
  cairo_canvas(const cairo_canvas&) = delete;
  cairo_canvas& operator=(const cairo_canvas&) = delete;

  cairo_t* context() const noexcept { return context_; }

 private:
  void write_back() noexcept;

  HBITMAP target_;
  std::vector<uint32_t> premultiplied_;  // empty when drawing in place
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
};

// Sets a straight ARGB colour as the context's source.
void set_source_argb(cairo_t* context, uint32_t argb);

}  // namespace imaging
