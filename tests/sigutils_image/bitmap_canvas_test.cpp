/*
 * Tests of CBitmapCanvas: row strides, the initial fill at each depth, the status after bad sizes,
 * a round trip through a platform bitmap, conversions on load, colouring by brightness, and the
 * mapping of canvas errors to HRESULTs.
 */
#include <gtest/gtest.h>

#include "image/bitmap_canvas.h"
#include "image/image_hresults.h"

namespace {

TEST(SigImageCanvas, StrideFollowsWidthAndDepth) {
  struct row { int32_t width, bits, stride; };
  // The stride is the row's bytes padded to a multiple of 4. For example 33 one-bit pixels need 5
  // bytes and get 8, and 3 pixels at 24 bits need 9 bytes and get 12.
  for (const row r : {row{10, 1, 4}, row{10, 24, 32}, row{10, 32, 40}, row{1, 1, 4}, row{33, 1, 8}, row{3, 24, 12}}) {
    CBitmapCanvas canvas(r.width, 2, r.bits, 0xFFFFFF);
    EXPECT_EQ(canvas.GetStride(), r.stride) << r.width << "x" << r.bits;
    EXPECT_EQ(canvas.GetStatus(), CANVAS_OK);
    EXPECT_EQ(canvas.GetPlanes(), 1);
    EXPECT_EQ(canvas.GetType(), 0u);
  }
}

TEST(SigImageCanvas, FillDependsOnDepth) {
  CBitmapCanvas c32(2, 1, 32, 0x123456);
  // At 32 bits the fill ignores the colour and sets every byte to 0xFF.
  EXPECT_EQ(std::vector<BYTE>(c32.GetPixels(), c32.GetPixels() + 8), std::vector<BYTE>(8, 0xFF));
  CBitmapCanvas c24(2, 1, 24, 0x123456);  // COLORREF: R 0x56, G 0x34, B 0x12
  EXPECT_EQ(std::vector<BYTE>(c24.GetPixels(), c24.GetPixels() + 6), (std::vector<BYTE>{0x12, 0x34, 0x56, 0x12, 0x34, 0x56}));
  CBitmapCanvas c1(9, 1, 1, 0xFFFFFF);
  // Nine white 1-bit pixels set the whole 4-byte row, padding included.
  EXPECT_EQ(std::vector<BYTE>(c1.GetPixels(), c1.GetPixels() + 4), std::vector<BYTE>(4, 0xFF));
}

TEST(SigImageCanvas, BadSizeReportsOutOfMemoryStatus) {
  // A zero width, a negative height and a 32768 × 32768 image all fail.
  for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {1 << 15, 1 << 15}}) {
    CBitmapCanvas canvas(w, h, 24, 0xFFFFFF);
    EXPECT_EQ(canvas.GetStatus(), CANVAS_OUT_OF_MEMORY);
    EXPECT_EQ(canvas.GetPixels(), nullptr);
  }
}

TEST(SigImageCanvas, PlatformBitmapIsUprightAndRoundTrips) {
  for (int bits : {1, 24, 32}) {
    SCOPED_TRACE(bits);
    CBitmapCanvas canvas(3, 2, bits, 0xFFFFFF);
    // Memory is bottom-up: the first row in memory is the image's bottom row. Ink its first pixel.
    if (bits == 1)
      canvas.GetPixels()[0] &= 0x7F;
    else
      canvas.GetPixels()[0] = canvas.GetPixels()[1] = canvas.GetPixels()[2] = 0;
    PlatformBitmap hbm(canvas.CreatePlatformBitmap());
    ASSERT_TRUE(hbm);
    EXPECT_EQ(hbm->bits_per_pixel, bits);
    // argb is stored top row first, so index 3 of a 3-pixel-wide image is row 1, pixel 0.
    EXPECT_EQ(hbm->argb[3] & 0xFFFFFFu, 0u);          // image row 1 (bottom), pixel 0
    EXPECT_EQ(hbm->argb[0] & 0xFFFFFFu, 0xFFFFFFu);   // top row untouched
    CBitmapCanvas back;
    ASSERT_EQ(back.Attach(hbm.get()), CANVAS_OK);
    EXPECT_EQ(back.GetBitsPerPixel(), bits);
    // For 3 pixels a row uses 1 byte at 1 bit, 9 bytes at 24 bits and 12 at 32 bits.
    const int used = bits == 1 ? 1 : 3 * bits / 8;  // pixel bytes of a row; the padding is free
    for (int y = 0; y < 2; ++y)
      EXPECT_EQ(std::vector<BYTE>(back.GetPixels() + y * back.GetStride(), back.GetPixels() + y * back.GetStride() + used),
                std::vector<BYTE>(canvas.GetPixels() + y * canvas.GetStride(), canvas.GetPixels() + y * canvas.GetStride() + used));
  }
}

TEST(SigImageCanvas, OnlyTheNeededConversionsAreLoaded) {
  CBitmapCanvas source(4, 4, 24, 0xFFFFFF);
  PlatformBitmap hbm24(source.CreatePlatformBitmap());
  CBitmapCanvas target;
  EXPECT_EQ(target.LoadBitmap(hbm24.get(), 32), CANVAS_OK);
  // Loading 24 bits as 32 sets the fourth byte of each pixel, its opacity, to 0xFF.
  EXPECT_EQ(target.GetPixels()[3], 0xFF);  // opacity set
  // 24 to 1 bit is not among the supported conversions.
  EXPECT_EQ(target.LoadBitmap(hbm24.get(), 1), CANVAS_UNSUPPORTED_CONVERSION);
  EXPECT_EQ(target.LoadBitmap(nullptr, 24), CANVAS_NO_BITMAP);
  HBITMAP__ broken;  // size without pixels: the description does not hold
  broken.width = 3;
  broken.height = 3;
  EXPECT_EQ(target.Attach(&broken), CANVAS_PLATFORM_FAILURE);
}

TEST(SigImageCanvas, ConvertingWithColourTurnsBrightnessIntoOpacity) {
  CBitmapCanvas canvas(3, 1, 24, 0xFFFFFF);
  BYTE* p = canvas.GetPixels();
  p[3] = p[4] = p[5] = 0;    // black
  p[6] = p[7] = p[8] = 128;  // mid grey
  ASSERT_EQ(canvas.ConvertTo32BitsWithColor(0x0000FF), CANVAS_OK);
  ASSERT_EQ(canvas.GetBitsPerPixel(), 32);
  const BYTE* q = canvas.GetPixels();
  // Every pixel takes red, stored as blue, green, red bytes, and opacity becomes 255 minus
  // brightness: white gives 0, black 255 and grey 128 gives 127.
  EXPECT_EQ(std::vector<BYTE>(q, q + 12),
            (std::vector<BYTE>{0, 0, 0xFF, 0, 0, 0, 0xFF, 255, 0, 0, 0xFF, 127}));
}

TEST(SigImageCanvas, ErrorsMapToHResults) {
  EXPECT_EQ(CanvasErrorToHResult(CANVAS_OK), S_OK);
  EXPECT_EQ(CanvasErrorToHResult(CANVAS_NO_BITMAP), E_POINTER);
  EXPECT_EQ(CanvasErrorToHResult(CANVAS_UNSUPPORTED_CONVERSION), E_INVALIDARG);
  EXPECT_EQ(CanvasErrorToHResult(CANVAS_OUT_OF_MEMORY), E_OUTOFMEMORY);
  EXPECT_EQ(CanvasErrorToHResult(CANVAS_PLATFORM_FAILURE), E_UNEXPECTED);
  // A code that no case names maps to E_UNEXPECTED.
  EXPECT_EQ(CanvasErrorToHResult(-5), E_UNEXPECTED);
}

}  // namespace
