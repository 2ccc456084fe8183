// One image memory of a pad: an opaque bitmap of the imaging layer.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap_handle.h"

namespace vtpadsim {

class display_memory {
 public:
  display_memory(int32_t width, int32_t height);

  int32_t width() const { return bitmap_.width; }
  int32_t height() const { return bitmap_.height; }
  HBITMAP bitmap() { return &bitmap_; }
  const HBITMAP__& pixels() const { return bitmap_; }

  // 0x00RRGGBB of one pixel; 0 outside.
  uint32_t pixel(int32_t x, int32_t y) const;
  void fill(uint32_t rgb);
  void copy_from(const display_memory& other);

 private:
  HBITMAP__ bitmap_;
};

}  // namespace vtpadsim
