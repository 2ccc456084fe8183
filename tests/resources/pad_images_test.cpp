// The embedded pad-display images: found by id in this module, at the sizes and bit depths
// the screens are laid out for, and a contact sheet of all 34 for a person to look at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource_lookup.h"

namespace {

struct image_spec {
  int32_t id;
  uint32_t width;
  uint32_t height;
  bool one_bit;
};

// What the signing and selection screens rely on, per id.
const image_spec kImages[] = {
    {101, 80, 80, false},  {102, 48, 48, false},   {103, 36, 36, true},    {104, 80, 80, false},
    {105, 48, 48, false},  {106, 36, 36, true},    {107, 80, 80, false},   {108, 48, 48, false},
    {109, 36, 36, true},   {110, 640, 480, false}, {111, 320, 160, false}, {112, 768, 100, false},
    {113, 800, 480, false}, {114, 48, 48, false},  {115, 48, 48, false},   {116, 48, 48, false},
    {117, 1280, 800, false}, {118, 48, 48, false}, {119, 48, 48, false},   {120, 48, 48, false},
    {121, 320, 40, false}, {122, 640, 56, false},  {123, 800, 56, false},  {124, 1280, 56, false},
    {125, 10, 10, false},  {126, 20, 20, false},   {127, 20, 20, false},   {128, 20, 20, false},
    {129, 36, 36, false},  {130, 10, 10, false},   {131, 20, 20, false},   {132, 20, 20, false},
    {133, 20, 20, false},  {134, 36, 36, false},
};

// Reads the four bytes from `at` as one unsigned number, most significant first, as PNG stores it:
// bytes 00 00 01 E0 give 480. The caller keeps `at + 3` inside the span.
uint32_t big_endian(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The contact sheet goes to the folder named by VTPAD_TEST_OUTPUT when it is set, else to the
// system's temporary folder.
std::filesystem::path output_dir() {
  const char* dir = std::getenv("VTPAD_TEST_OUTPUT");
  return dir != nullptr ? dir : std::filesystem::temp_directory_path();
}

// The embedded bytes that cairo reads as a stream; `offset` counts the bytes already handed out.
struct png_reader {
  std::span<const uint8_t> bytes;
  std::size_t offset = 0;
};

// Cairo asks for exactly `length` bytes on each call, so a request past the end answers a read
// error rather than fewer bytes, and an image cut short shows in the surface's status.
cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<png_reader*>(closure);
  if (r->offset + length > r->bytes.size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(r->bytes.begin() + static_cast<std::ptrdiff_t>(r->offset), length, data);
  r->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// The header is read at fixed offsets: an 8-byte signature, the first chunk's 4-byte length, its
// type at byte 12, then IHDR's width at 16, height at 20, bit depth at 24 and colour type at 25.
TEST(PadImages, EveryIdIsAPngOfItsSizeAndBitDepth) {
  // The table must hold all 34 ids that the contact sheet promises.
  ASSERT_EQ(std::size(kImages), 34u);
  for (const auto& image : kImages) {
    SCOPED_TRACE(image.id);
    const auto bytes = resources::find_rcdata(nullptr, image.id);
    // The signature and the whole IHDR chunk with its CRC take 33 bytes, so the reads below stay
    // inside the span.
    ASSERT_GT(bytes.size(), 33u);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
    ASSERT_EQ(big_endian(bytes, 12), 0x49484452u);  // IHDR comes first
    EXPECT_EQ(big_endian(bytes, 16), image.width);
    EXPECT_EQ(big_endian(bytes, 20), image.height);
    const uint8_t bit_depth = bytes[24];
    const uint8_t colour_type = bytes[25];
    if (image.one_bit) {
      EXPECT_EQ(bit_depth, 1);
      EXPECT_EQ(colour_type, 0);  // grey
    } else {
      EXPECT_EQ(bit_depth, 8);
      EXPECT_EQ(colour_type, 2);  // RGB
    }
  }
}

// Each resource must match pad_<id>.png in the source folder byte for byte; a file that cannot be
// opened gives no bytes, which no non-empty resource matches.
TEST(PadImages, EmbeddedBytesAreTheCommittedFiles) {
  for (const auto& image : kImages) {
    const auto path = std::filesystem::path(VTPAD_PAD_IMAGES_DIR) / ("pad_" + std::to_string(image.id) + ".png");
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> committed{std::istreambuf_iterator<char>(file), {}};
    const auto embedded = resources::find_rcdata(nullptr, image.id);
    EXPECT_TRUE(std::equal(committed.begin(), committed.end(), embedded.begin(), embedded.end())) << path;
  }
}

TEST(PadImages, ContactSheetOfAllImages) {
  const int sheet_width = 1400;
  const int gap = 24;
  // Lay the images out in rows first, so the sheet can be made at its final height.
  struct placed {
    int32_t id;
    cairo_surface_t* surface;
    int x, y;
  };
  std::vector<placed> layout;
  int x = gap, y = gap, row_height = 0;
  for (const auto& expected : kImages) {
    png_reader reader{resources::find_rcdata(nullptr, expected.id)};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(read_png, &reader);
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << expected.id;
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    EXPECT_EQ(w, static_cast<int>(expected.width));
    EXPECT_EQ(h, static_cast<int>(expected.height));
    // An image that would not fit before the right margin starts a new row: at x = 1000 an
    // 800-wide image needs 1000 + 800 + 24 = 1824 > 1400.
    if (x + w + gap > sheet_width) {
      x = gap;
      // Two gaps between rows leave room for the id drawn 4 pixels above each image.
      y += row_height + 2 * gap;
      row_height = 0;
    }
    layout.push_back({expected.id, image, x, y});
    // Each image takes at least 40 pixels across, so a three-digit label over a 10-pixel image has
    // room before the next.
    x += std::max(w, 40) + gap;
    row_height = std::max(row_height, h);
  }
  // The last row's top, its tallest image and a bottom margin fix the height before any pixel is
  // drawn.
  const int sheet_height = y + row_height + 2 * gap;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheet_width, sheet_height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.82, 0.86, 0.92);
  cairo_paint(cr);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  for (const auto& p : layout) {
    cairo_set_source_surface(cr, p.surface, p.x, p.y);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, p.x, p.y - 4);
    cairo_show_text(cr, std::to_string(p.id).c_str());
    // Each image is destroyed only after it has been painted onto the sheet.
    cairo_surface_destroy(p.surface);
  }
  cairo_destroy(cr);
  const auto file = output_dir() / "pad_images_sheet.png";
  EXPECT_EQ(cairo_surface_write_to_png(sheet, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(sheet);
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
