/*
 * Checks that a created bitmap handle holds its size and colour, that bad sizes and unknown
 * handles are refused, and that the live handle count rises and falls with create and delete.
 */
#include <gtest/gtest.h>

#include "bitmap_handle.h"

namespace {

TEST(ImagingBitmapHandle, CreateFillsAndDeleteCountsDown) {
  const int64_t before = imaging::live_bitmap_count();
  HBITMAP bitmap = imaging::create_bitmap(3, 2, 0xFF112233u);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(imaging::live_bitmap_count(), before + 1);
  EXPECT_EQ(bitmap->width, 3);
  EXPECT_EQ(bitmap->height, 2);
  EXPECT_EQ(bitmap->argb, std::vector<uint32_t>(6, 0xFF112233u));
  EXPECT_TRUE(imaging::delete_bitmap(bitmap));
  EXPECT_EQ(imaging::live_bitmap_count(), before);
}

TEST(ImagingBitmapHandle, RefusesBadSizesAndUnknownHandles) {
  const int64_t before = imaging::live_bitmap_count();
  // Zero and negative sides are refused, and so is 16384 by 16384; each returns null without
  // counting a handle.
  for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 5}, {1 << 14, 1 << 14}}) EXPECT_EQ(imaging::create_bitmap(w, h, 0), nullptr);
  EXPECT_FALSE(imaging::delete_bitmap(nullptr));
  HBITMAP__ foreign;
  EXPECT_FALSE(imaging::delete_bitmap(&foreign));
  HBITMAP bitmap = imaging::create_bitmap(1, 1, 0);
  EXPECT_TRUE(imaging::delete_bitmap(bitmap));
  EXPECT_FALSE(imaging::delete_bitmap(bitmap));  // a second delete is refused, not a double free
  EXPECT_EQ(imaging::live_bitmap_count(), before);
}

}  // namespace
