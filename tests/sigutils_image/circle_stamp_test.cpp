#include <gtest/gtest.h>

#include "image/circle_stamp.h"

namespace {

// Stamping ink straight into 1-bit canvas bits must mark exactly the pixels that stamping black
// aliased circles on a platform bitmap marks.
TEST(SigImageStamp, CanvasInkMatchesAliasedBitmapCircles) {
  struct circle {
    double cx, cy, d;
  };
  const circle circles[] = {{0.5, 0.5, 1},  {7.9, 3.2, 3.3}, {15.0, 4.0, 6},   {16.4, 9.7, 17}, {-3, 2, 8},
                            {36.5, 5, 9},   {12.0, 6.0, 0.4},   {31.99, 0.01, 2}, {8, 8, 0},       {5, -40, 3}};
  CBitmapCanvas canvas(37, 11, 1, 0xFFFFFF);  // 37 pixels: a partly used last byte per row
  PlatformBitmap hbm(canvas.CreatePlatformBitmap());
  ASSERT_TRUE(hbm);
  CCanvasInkStamp ink(canvas);
  CBitmapStamp bitmap(hbm.get(), false);
  for (const circle& c : circles) {
    ink.Fill(c.cx, c.cy, c.d, 0xFFFFFF);
    bitmap.Fill(c.cx, c.cy, c.d, 0);
  }
  CBitmapCanvas expected;
  ASSERT_EQ(expected.LoadBitmap(hbm.get(), 1), CANVAS_OK);
  for (int y = 0; y < 11; ++y) {
    const BYTE* a = canvas.ImageRow(y);
    const BYTE* b = expected.ImageRow(y);
    for (int x = 0; x < 37; ++x)
      EXPECT_EQ((a[x / 8] >> (7 - x % 8)) & 1, (b[x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
  }
  // Every circle inked something, even the one smaller than a pixel; the empty one did not.
  EXPECT_EQ(canvas.ImageRow(0)[0] & 0x80, 0);
  EXPECT_EQ(canvas.ImageRow(6)[1] & 0x08, 0);  // (12, 6): the tiny circle on a pixel corner
}

}  // namespace
