/*
 * Hands out bitmaps as heap objects and records each one in a mutex-guarded set of live handles,
 * so deletion frees only handles that set still holds and refuses foreign or already deleted ones;
 * the count reports how many are live.
 */
#include "bitmap_handle.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace imaging {
namespace {

// Known handles, so that deleting a foreign or already deleted handle is refused as GDI does.
struct handle_registry {
  std::mutex mutex;
  std::unordered_set<HBITMAP> live;
};

handle_registry& registry() {
  static handle_registry instance;
  return instance;
}

}  // namespace

HBITMAP create_bitmap(int32_t width, int32_t height, uint32_t argb_fill) {
  // The product is taken in 64 bits, so two large sizes cannot wrap past the pixel limit.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxBitmapPixels) return nullptr;
  try {
    auto bitmap = new HBITMAP__;
    try {
      bitmap->width = width;
      bitmap->height = height;
      bitmap->argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), argb_fill);
      std::lock_guard lock(registry().mutex);
      registry().live.insert(bitmap);
    } catch (...) {
      delete bitmap;
      throw;
    }
    return bitmap;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool delete_bitmap(HBITMAP bitmap) {
  if (bitmap == nullptr) return false;
  {
    std::lock_guard lock(registry().mutex);
    // Erasing under the lock before freeing means that of two deletes of one handle, only one
    // frees it.
    if (registry().live.erase(bitmap) == 0) return false;
  }
  delete bitmap;
  return true;
}

int64_t live_bitmap_count() {
  std::lock_guard lock(registry().mutex);
  return static_cast<int64_t>(registry().live.size());
}

}  // namespace imaging
