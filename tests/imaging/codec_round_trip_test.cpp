/*
 * Encodes small images with the module's own encoders, decodes them back and compares them pixel
 * by pixel within a tolerance per channel, along with the sniffed format and stored resolution.
 * Lossless formats may differ by one step, GIF must match exactly when the colours are few and
 * stay within 26 when they are many, and JPEG is checked only for size, resolution and white where
 * transparent. Broken, cut-short and oversized input must decode to nothing and leave no bitmap
 * handle behind. Seed files from another writer are decoded for size and chosen pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "crafted_files.hpp"
#include "image_codec.h"
#include "image_encoders.h"

namespace {

using imaging::image;
using imaging::pixel_format;

// A small image with every kind of pixel a signature has: opaque ink, white, partial and no alpha.
image sample(pixel_format format) {
  image result = imaging::make_image(7, 5, format);
  result.dpi_x = 300;
  result.dpi_y = 150;
  imaging::image argb = imaging::make_image(7, 5, pixel_format::argb32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // (x+y) divisible by 3 is opaque ink, else x*y mod 4 equal to 1 is half-transparent red,
      // else white; e.g. (0,0) is ink, (1,1) red and (1,0) white.
      const uint32_t pixel = (x + y) % 3 == 0 ? 0xFF1020C0u : (x * y) % 4 == 1 ? 0x80FF0000u : 0xFFFFFFFFu;
      std::memcpy(argb.row(y) + 4 * x, &pixel, 4);
    }
  argb.dpi_x = 300;
  argb.dpi_y = 150;
  return imaging::convert_image(argb, format);
}

void expect_same_pixels(const image& expected, const image& actual, int tolerance) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      // Both images are read as ARGB words whatever their stored format, so images of different
      // formats compare directly.
      const uint32_t e = expected.argb_at(x, y), a = actual.argb_at(x, y);
      if (e >> 24 == 0 && a >> 24 == 0) continue;  // the colour of a transparent pixel means nothing
      // Each of the four bytes (blue, green, red and alpha, from the low end) may differ by at
      // most the tolerance.
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_LE(std::abs(int((e >> shift) & 0xFF) - int((a >> shift) & 0xFF)), tolerance)
            << "pixel " << x << "," << y << " expected " << std::hex << e << " got " << a;
    }
}

struct lossless_case {
  const char* name;
  std::vector<uint8_t> (*encode)(const image&);
  pixel_format format;
  imaging::file_format sniffed;
};

// Fixes the second argument of encode_tiff at 0 so that the function fits the one-argument encode
// pointer in lossless_case.
std::vector<uint8_t> tiff_default(const image& source) { return imaging::encode_tiff(source, 0); }

TEST(ImagingCodecs, LosslessFormatsRoundTripPixelsAndResolution) {
  const lossless_case cases[] = {
      {"png argb", imaging::encode_png, pixel_format::argb32, imaging::file_format::png},
      {"png rgb", imaging::encode_png, pixel_format::rgb24, imaging::file_format::png},
      {"png 1-bit", imaging::encode_png, pixel_format::indexed1, imaging::file_format::png},
      {"bmp argb", imaging::encode_bmp, pixel_format::argb32, imaging::file_format::bmp},
      {"bmp rgb", imaging::encode_bmp, pixel_format::rgb24, imaging::file_format::bmp},
      {"bmp 1-bit", imaging::encode_bmp, pixel_format::indexed1, imaging::file_format::bmp},
      {"tiff argb", tiff_default, pixel_format::argb32, imaging::file_format::tiff},
      {"tiff rgb", tiff_default, pixel_format::rgb24, imaging::file_format::tiff},
      {"tiff 1-bit", tiff_default, pixel_format::indexed1, imaging::file_format::tiff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const image source = sample(c.format);
    const auto bytes = c.encode(source);
    EXPECT_EQ(imaging::sniff_format(bytes), c.sniffed);
    const auto decoded = imaging::decode_image(bytes);
    ASSERT_TRUE(decoded.has_value());
    expect_same_pixels(source, *decoded, 1);
    EXPECT_NEAR(decoded->dpi_x, 300, 0.5);
    EXPECT_NEAR(decoded->dpi_y, 150, 0.5);
  }
}

TEST(ImagingCodecs, OnePixelPaletteKeepsTransparencyAndColour) {
  image source = sample(pixel_format::indexed1);
  // Index 0 becomes opaque red and index 1 fully transparent, so both the palette colour and the
  // per-entry transparency must survive encoding.
  source.palette = {0xFFFF0000u, 0x00FFFFFFu};  // red ink, transparent white
  for (auto encode : {imaging::encode_png, imaging::encode_gif}) {
    const auto decoded = imaging::decode_image(encode(source));
    ASSERT_TRUE(decoded.has_value());
    // Transparent pixels are skipped by the comparison, so tolerance zero checks the exact colour
    // of the red pixels.
    expect_same_pixels(source, *decoded, 0);
  }
}

TEST(ImagingCodecs, GifAndJpegApproximate) {
  const image source = sample(pixel_format::rgb24);
  const auto gif = imaging::decode_image(imaging::encode_gif(source));
  ASSERT_TRUE(gif.has_value());
  expect_same_pixels(source, *gif, 0);  // few colours: an exact palette
  const auto jpeg = imaging::decode_image(imaging::encode_jpeg(source, 95));
  ASSERT_TRUE(jpeg.has_value());
  // JPEG is lossy, so only the size and the resolution are checked here, not the pixels.
  EXPECT_EQ(jpeg->width, 7);
  EXPECT_NEAR(jpeg->dpi_x, 300, 0.5);
}

TEST(ImagingCodecs, GifOfManyColoursStaysClose) {
  image source = imaging::make_image(64, 64, pixel_format::rgb24);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = source.row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 4);
      // The channels step by 4 and 2 over 64 by 64 pixels, so nearly each of the 4096 pixels has
      // its own colour, far more than a GIF palette holds; 26 bounds the quantising error per
      // channel.
      p[2] = static_cast<uint8_t>((x + y) * 2);
    }
  const auto decoded = imaging::decode_image(imaging::encode_gif(source));
  ASSERT_TRUE(decoded.has_value());
  expect_same_pixels(source, *decoded, 26);
}

TEST(ImagingCodecs, JpegOfTransparentImageIsWhiteWhereTransparent) {
  image source = imaging::make_image(16, 16, pixel_format::argb32);  // all transparent black
  const auto decoded = imaging::decode_image(imaging::encode_jpeg(source, 75));
  ASSERT_TRUE(decoded.has_value());
  // JPEG keeps no alpha, so transparent areas come out white; the low byte is blue, and 250 leaves
  // room for compression error.
  EXPECT_GE(decoded->argb_at(8, 8) & 0xFFu, 250u);
}

TEST(ImagingCodecs, BitmapOverBackgroundComposites) {
  image source = imaging::make_image(2, 1, pixel_format::argb32);
  // A fully transparent pixel, then pure blue at alpha 0x80.
  const uint32_t pixels[2] = {0x00000000u, 0x800000FFu};
  std::memcpy(source.row(0), pixels, 8);
  HBITMAP bitmap = imaging::bitmap_over_background(imaging::encode_png(source), 0x00FFFFFFu);
  ASSERT_NE(bitmap, nullptr);
  // The transparent pixel takes the background colour with full alpha, although the background's
  // top byte is 0.
  EXPECT_EQ(bitmap->argb[0], 0xFFFFFFFFu);
  // Over white at alpha 128 of 255, red and green become 255 * (255 - 128) / 255 = 127 (0x7F) and
  // blue stays 255.
  EXPECT_EQ(bitmap->argb[1], 0xFF7F7FFFu);
  EXPECT_TRUE(imaging::delete_bitmap(bitmap));
}

TEST(ImagingCodecs, GarbageAndTruncatedFilesDecodeToNothing) {
  // The live count must be unchanged at the end, so no failed decode may leave a handle behind.
  const int64_t before = imaging::live_bitmap_count();
  EXPECT_FALSE(imaging::decode_image({}).has_value());
  const std::vector<uint8_t> text{'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(imaging::decode_to_bitmap(text), nullptr);
  const image source = sample(pixel_format::rgb24);
  for (auto encode : {imaging::encode_png, imaging::encode_bmp, imaging::encode_gif, tiff_default}) {
    auto bytes = encode(source);
    // Keeps only the first half of each encoded file, which must then give no bitmap at all.
    bytes.resize(bytes.size() / 2);
    EXPECT_EQ(imaging::decode_to_bitmap(bytes), nullptr);
  }
  EXPECT_EQ(imaging::live_bitmap_count(), before);
}

TEST(ImagingCodecs, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  EXPECT_FALSE(imaging::decode_image(imaging_test::bmp_beyond_the_most_pixels()).has_value());
}

}  // namespace

namespace {

std::vector<uint8_t> ReadSeed(const char* name) {
  // A missing file reads as an empty vector, which the caller's ASSERT_FALSE reports as a failure.
  std::ifstream file(std::string(VTPAD_IMAGING_SEEDS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Files written by ImageMagick, which shares no code with our encoders.
TEST(ImagingCodecs, DecodesFilesOfOtherWriters) {
  struct row {
    const char* name;
    int width;
  };
  // Every seed is 5 pixels high; the two 9-wide ones hold a single black dot, checked below.
  for (const row r : {row{"s.png", 6}, row{"s.jpg", 6}, row{"s_progressive.jpg", 6}, row{"s_lzw.tif", 6},
                      row{"s.gif", 6}, row{"s.bmp", 6}, row{"s_g4.tif", 9}, row{"s1.bmp", 9}}) {
    SCOPED_TRACE(r.name);
    const auto bytes = ReadSeed(r.name);
    ASSERT_FALSE(bytes.empty());
    const auto decoded = imaging::decode_image(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, r.width);
    EXPECT_EQ(decoded->height, 5);
    if (r.width == 9) {  // one black dot at (2, 2) on white
      EXPECT_EQ(decoded->argb_at(2, 2), 0xFF000000u);
      EXPECT_EQ(decoded->argb_at(3, 2), 0xFFFFFFFFu);
    }
  }
  // The gradient runs from red at the top: made transparent in the GIF, half opaque in the PNG.
  EXPECT_EQ(imaging::decode_image(ReadSeed("s.gif"))->argb_at(0, 0) >> 24, 0u);
  // 153 of 255 is 60 percent opacity; two steps either way are allowed for rounding.
  EXPECT_NEAR(static_cast<double>(imaging::decode_image(ReadSeed("s.png"))->argb_at(0, 0) >> 24), 153, 2);
  // The colour bits are pure red, not red scaled down by the 153 alpha, so the decoder keeps the
  // colour apart from its alpha.
  EXPECT_EQ(imaging::decode_image(ReadSeed("s.png"))->argb_at(0, 0) & 0xFFFFFFu, 0xFF0000u);
}

}  // namespace
