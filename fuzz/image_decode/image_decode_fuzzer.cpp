// Image files from outside (pages send them for the pad display) go through the in-memory decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  HBITMAP bitmap = imaging::bitmap_over_background(bytes, 0x00FFFFFFu);
  if (bitmap != nullptr) {
    // Every pixel must be opaque over the background; reading them all catches short buffers.
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t pixel : bitmap->argb) all &= pixel;
    if ((all >> 24) != 0xFF) __builtin_trap();
    imaging::delete_bitmap(bitmap);
  }
  if (imaging::live_bitmap_count() != 0) __builtin_trap();
  return 0;
}
