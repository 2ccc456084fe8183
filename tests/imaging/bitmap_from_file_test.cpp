// Bitmap handles made straight from image files: the same pixels as decoding the file into an
// image and making the handle from that image, at the cost of one image instead of two.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../core/address_space_budget.hpp"
#include "crafted_files.hpp"
#include "image_codec.h"
#include "png_writer.hpp"

namespace {

using imaging::image;
using imaging::pixel_format;

// Ink, white, half-transparent red and clear pixels at an odd size.
image sample(pixel_format format, int width = 7, int height = 5) {
  image argb = imaging::make_image(width, height, pixel_format::argb32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = (x + y) % 3 == 0   ? 0xFF1020C0u
                             : (x * y) % 4 == 1 ? 0x80FF0000u
                             : (x + 2 * y) % 5 == 0 ? 0x00000000u
                                                : 0xFFFFFFFFu;
      std::memcpy(argb.row(y) + 4 * x, &pixel, 4);
    }
  return imaging::convert_image(argb, format);
}

std::vector<uint8_t> seed(const char* name) {
  std::ifstream file(std::string(VTPAD_IMAGING_SEEDS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

std::vector<uint8_t> png_of(int colour_type, int bit_depth, bool interlaced, int width = 7, int height = 5) {
  return imaging_test::write_png({width, height, colour_type, bit_depth, interlaced});
}

struct file_case {
  const char* name;
  std::vector<uint8_t> bytes;
  bool is_image;
};

std::vector<file_case> files() {
  const auto png = [](pixel_format f) { return imaging::encode_png(sample(f)); };
  const auto bmp = [](pixel_format f) { return imaging::encode_bmp(sample(f)); };
  const auto tiff = [](pixel_format f) { return imaging::encode_tiff(sample(f), 0); };
  const auto jpeg = imaging::encode_jpeg(sample(pixel_format::rgb24, 9, 11), 75);
  return {
      {"png with alpha", png(pixel_format::argb32), true},
      {"png without alpha", png(pixel_format::rgb24), true},
      {"png of 1 bit", png(pixel_format::indexed1), true},
      {"png of 16 bits with alpha", png_of(PNG_COLOR_TYPE_RGB_ALPHA, 16, false), true},
      {"png of 16-bit grey", png_of(PNG_COLOR_TYPE_GRAY, 16, false), true},
      {"png with a palette and transparency", png_of(PNG_COLOR_TYPE_PALETTE, 4, false), true},
      {"interlaced png", png_of(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 33, 17), true},
      {"interlaced png of 2-bit grey", png_of(PNG_COLOR_TYPE_GRAY, 2, true, 13, 9), true},
      {"png of another writer", seed("s.png"), true},
      {"jpeg", jpeg, true},
      {"progressive jpeg of another writer", seed("s_progressive.jpg"), true},
      {"jpeg cut short", cut(jpeg, jpeg.size() - 8), true},  // the reader makes up the rest
      {"tiff with alpha", tiff(pixel_format::argb32), true},
      {"tiff without alpha", tiff(pixel_format::rgb24), true},
      {"tiff of 1 bit", tiff(pixel_format::indexed1), true},
      {"tiff of another writer", seed("s_lzw.tif"), true},
      {"gif with a transparent entry", imaging::encode_gif(sample(pixel_format::argb32)), true},
      {"gif of another writer", seed("s.gif"), true},
      {"bmp with alpha", bmp(pixel_format::argb32), true},
      {"bmp without alpha", bmp(pixel_format::rgb24), true},
      {"bmp of 1 bit", bmp(pixel_format::indexed1), true},
      {"bmp of another writer", seed("s.bmp"), true},
      {"png cut short", cut(png(pixel_format::argb32), png(pixel_format::argb32).size() / 2), false},
      {"gif cut short", cut(imaging::encode_gif(sample(pixel_format::rgb24)), 40), false},
      {"bmp cut short", cut(bmp(pixel_format::rgb24), 80), false},
      {"tiff cut short", cut(tiff(pixel_format::rgb24), 60), false},
      {"bmp beyond the most pixels", imaging_test::bmp_beyond_the_most_pixels(), false},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false},
      {"nothing", {}, false},
  };
}

// The way it was done before, kept as the reference: the whole image first, then the handle.
HBITMAP two_steps_over(std::span<const uint8_t> bytes, uint32_t background) {
  const auto decoded = imaging::decode_image(bytes);
  return decoded ? imaging::bitmap_over_background(*decoded, background) : nullptr;
}

HBITMAP two_steps_with_alpha(std::span<const uint8_t> bytes) {
  const auto decoded = imaging::decode_image(bytes);
  return decoded ? imaging::bitmap_from_image(*decoded) : nullptr;
}

struct owned_bitmap {
  HBITMAP handle;
  ~owned_bitmap() {
    if (handle != nullptr) imaging::delete_bitmap(handle);
  }
};

void expect_same_bitmap(HBITMAP expected, HBITMAP actual) {
  ASSERT_EQ(expected == nullptr, actual == nullptr);
  if (expected == nullptr) return;
  ASSERT_EQ(actual->width, expected->width);
  ASSERT_EQ(actual->height, expected->height);
  EXPECT_EQ(actual->bits_per_pixel, expected->bits_per_pixel);
  ASSERT_EQ(actual->argb.size(), expected->argb.size());
  for (std::size_t i = 0; i < expected->argb.size(); ++i)
    if (actual->argb[i] != expected->argb[i]) {
      ADD_FAILURE() << "pixel " << i % expected->width << "," << i / expected->width << " expected " << std::hex
                    << expected->argb[i] << " got " << actual->argb[i];
      return;
    }
}

TEST(ImagingBitmapFromFile, PixelsEqualThoseOfTheImageDecodedFirst) {
  const int64_t before = imaging::live_bitmap_count();
  for (const file_case& f : files()) {
    SCOPED_TRACE(f.name);
    // White as the pads use it, and a colour whose top byte must be ignored.
    for (const uint32_t background : {0x00FFFFFFu, 0xFF336699u}) {
      imaging::bitmap_failure failure = imaging::bitmap_failure::none;
      const owned_bitmap expected{two_steps_over(f.bytes, background)};
      const owned_bitmap actual{imaging::bitmap_over_background(f.bytes, background, failure)};
      EXPECT_EQ(actual.handle != nullptr, f.is_image);
      EXPECT_EQ(failure, f.is_image ? imaging::bitmap_failure::none : imaging::bitmap_failure::no_image);
      expect_same_bitmap(expected.handle, actual.handle);
    }
    const owned_bitmap expected{two_steps_with_alpha(f.bytes)};
    const owned_bitmap actual{imaging::decode_to_bitmap(f.bytes)};
    expect_same_bitmap(expected.handle, actual.handle);
  }
  EXPECT_EQ(imaging::live_bitmap_count(), before);
}

// The largest image the decoders take, of one colour, in each format.
std::vector<uint8_t> largest_file(imaging::file_format format) {
  const int32_t side = 1 << 12;
  static_assert(int64_t{1 << 12} * (1 << 12) == imaging::kMaxDecodedPixels);
  image picture = imaging::make_image(side, side, pixel_format::rgb24);
  std::memset(picture.pixels.data(), 0xEE, picture.pixels.size());
  switch (format) {
    case imaging::file_format::png: return imaging::encode_png(picture);
    case imaging::file_format::jpeg: return imaging::encode_jpeg(picture, 75);
    case imaging::file_format::tiff: return imaging::encode_tiff(picture, 0);
    case imaging::file_format::gif: return imaging::encode_gif(picture);
    case imaging::file_format::bmp: return imaging::encode_bmp(picture);
    case imaging::file_format::unknown: break;
  }
  return {};
}

constexpr std::size_t one_image = std::size_t{4} << 24;  // the handle's ARGB pixels
// What a decoder may hold beside the pixels: its library's state, a few rows, a strip.
constexpr std::size_t decoder_room = std::size_t{16} << 20;

// In the child of a death test: its address space may grow by `budget` only. Exits with 0 when
// the handle is made over white, or, when it is not made, with 2 for a want of memory and 3 for
// anything else; a handle left behind exits with 4.
[[noreturn]] void make_handle_within(std::size_t budget, const std::vector<uint8_t>& bytes) {
  const int64_t before = imaging::live_bitmap_count();
  vtpad_test::limit_address_space_growth(budget);
  imaging::bitmap_failure failure = imaging::bitmap_failure::none;
  HBITMAP bitmap = imaging::bitmap_over_background(bytes, 0x00FFFFFFu, failure);
  if (bitmap != nullptr) std::_Exit(bitmap->argb.back() == 0xFFEEEEEEu ? 0 : 5);
  if (imaging::live_bitmap_count() != before) std::_Exit(4);
  std::_Exit(failure == imaging::bitmap_failure::no_memory ? 2 : 3);
}

std::string format_name(const testing::TestParamInfo<imaging::file_format>& info) {
  const char* const names[] = {"unknown", "png", "jpeg", "tiff", "gif", "bmp"};
  return names[static_cast<int>(info.param)];
}

class ImagingBitmapFromLargestFile : public testing::TestWithParam<imaging::file_format> {};

// A second image of the same size anywhere on the way fails the allocation.
TEST_P(ImagingBitmapFromLargestFile, CostsOneImage) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  const std::vector<uint8_t> bytes = largest_file(GetParam());
  ASSERT_EQ(imaging::sniff_format(bytes), GetParam());
  EXPECT_EXIT(make_handle_within(one_image + decoder_room, bytes), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ImagingBitmapFromLargestFile,
                         testing::Values(imaging::file_format::png, imaging::file_format::jpeg,
                                         imaging::file_format::tiff, imaging::file_format::gif,
                                         imaging::file_format::bmp),
                         format_name);

// Too little room for even the one image: no handle, told as a want of memory, nothing left behind.
TEST(ImagingBitmapFromFile, NoRoomForTheImageIsNoMemoryNotNoImage) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  EXPECT_EXIT(make_handle_within(one_image / 2, largest_file(imaging::file_format::png)), testing::ExitedWithCode(2), "");
}

}  // namespace
