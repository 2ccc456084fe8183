/*
 * Lets Cairo draw on a bitmap of straight ARGB pixels through its premultiplied ARGB32 surface.
 * When every pixel is opaque the two forms match, so the surface draws on the bitmap's own pixels.
 * Otherwise it draws on a premultiplied copy, which the destructor converts back after the surface
 * is flushed and destroyed.
 */
#include "cairo_canvas.h"

#include <algorithm>
#include <stdexcept>

namespace imaging {
namespace {

uint32_t premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  uint32_t out = a << 24;
  // Rounds to nearest: channel 255 at alpha 128 gives (32640 + 127) / 255 = 128.
  for (int shift = 0; shift <= 16; shift += 8) out |= ((((argb >> shift) & 0xFFu) * a + 127) / 255) << shift;
  return out;
}

uint32_t unpremultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  // At alpha 0 no colour survives, so the pixel becomes 0.
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= std::min<uint32_t>(255, (((argb >> shift) & 0xFFu) * 255 + a / 2) / a) << shift;
  return out;
}

}  // namespace

cairo_canvas::cairo_canvas(HBITMAP target) : target_(target) {
  if (target == nullptr) throw std::invalid_argument("no bitmap");
  const bool opaque = std::all_of(target->argb.begin(), target->argb.end(), [](uint32_t p) { return p >> 24 == 255; });
  uint32_t* pixels = target->argb.data();
  if (!opaque) {
    premultiplied_.resize(target->argb.size());
    std::transform(target->argb.begin(), target->argb.end(), premultiplied_.begin(), premultiply);
    pixels = premultiplied_.data();
  }
  // The surface borrows these pixels without copying, so the bitmap or copy must outlive it.
  surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                                 target->width, target->height, target->width * 4);
  context_ = cairo_create(surface_);
  // A throwing constructor runs no destructor, so both objects are released here.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS || cairo_status(context_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context_);
    cairo_surface_destroy(surface_);
    throw std::runtime_error("cairo surface not created");
  }
}

cairo_canvas::~cairo_canvas() {
  cairo_destroy(context_);
  // Flushing before write_back makes Cairo's pending drawing visible in the copy being converted.
  cairo_surface_flush(surface_);
  cairo_surface_destroy(surface_);
  write_back();
}

void cairo_canvas::write_back() noexcept {
  if (premultiplied_.empty()) return;
  std::transform(premultiplied_.begin(), premultiplied_.end(), target_->argb.begin(), unpremultiply);
}

void set_source_argb(cairo_t* context, uint32_t argb) {
  cairo_set_source_rgba(context, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
}

}  // namespace imaging
