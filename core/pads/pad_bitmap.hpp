// A decoded pad-display image, as the pad keeps it between screens. A file that does not
// decode is kept as well: drawing it fails later, as the screens expect.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "image.h"
#include "win_types.h"

namespace websocket::applications::vtpadserver {

class pad_bitmap {
 public:
  // Decodes an image file held in memory (PNG, JPEG, BMP, GIF, TIFF).
  explicit pad_bitmap(std::span<const uint8_t> file);

  bool decoded() const { return image_.has_value(); }
  // 0 when the file did not decode.
  int32_t width() const { return image_ ? image_->width : 0; }
  int32_t height() const { return image_ ? image_->height : 0; }

  // A new bitmap handle with the image over an opaque background colour (0x00RRGGBB);
  // null when the image did not decode or the handle cannot be made. The caller deletes it.
  HBITMAP to_hbitmap(uint32_t background_rgb) const;

 private:
  std::optional<imaging::image> image_;
};

}  // namespace websocket::applications::vtpadserver
