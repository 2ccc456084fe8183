// Image memories that hold pixels, bitmaps, real text, erasing, streams and the standby id;
// and a PNG of a composed display for a person to look at.
#include <array>
#include <cmath>
#include <random>
#include <string>

#include "bitmap_handle.h"
#include "pad_fixture.h"

namespace {

using vtpadlib_display = pad_test;

// Pixels read back as 0xRRGGBB without alpha. White is therefore 0xFFFFFF, while bitmaps are given
// as 0xAARRGGBB.
constexpr uint32_t white = 0xFFFFFF;

// A bitmap of one colour. Callers may change width afterwards so that the size and the pixel count
// disagree.
HBITMAP__ solid_bitmap(int32_t width, int32_t height, uint32_t argb) {
  HBITMAP__ bitmap;
  bitmap.width = width;
  bitmap.height = height;
  // The casts keep width * height from overflowing int32_t.
  bitmap.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), argb);
  return bitmap;
}

int64_t pixel(int32_t memory, int32_t x, int32_t y) { return vtpadsim_pixel(-1, memory, x, y); }

// Pixels in the rectangle that are not white.
int count_ink(int32_t memory, int32_t left, int32_t top, int32_t width, int32_t height) {
  // One call per pixel, so counting the whole 640 x 480 display takes 307,200 calls.
  int ink = 0;
  for (int32_t y = top; y < top + height; ++y) {
    for (int32_t x = left; x < left + width; ++x) ink += pixel(memory, x, y) != white ? 1 : 0;
  }
  return ink;
}

TEST_F(vtpadlib_display, set_target_hands_out_stores_then_falls_back_to_memory_1) {
  open_pad();
  // After opening, -1 hands out stores 2 to 7 in turn, then answers memory 1 once they are used.
  // 8, and negatives other than -1, give -8.
  for (int32_t expected : {2, 3, 4, 5, 6, 7, 1, 1}) EXPECT_EQ(VTDisplaySetTarget(-1), expected);
  EXPECT_EQ(VTDisplaySetTarget(0), 0);
  EXPECT_EQ(VTDisplaySetTarget(8), -8);
  EXPECT_EQ(VTDisplaySetTarget(-2), -8);

  // Reopening returns the stores; a pad on connection type 1 uses memory 1 directly.
  ASSERT_EQ(VTDeviceClose(0), 0);
  ASSERT_EQ(VTDeviceOpen(0, 0), 0);
  EXPECT_EQ(VTDisplaySetTarget(-1), 2);
  ASSERT_EQ(VTDeviceClose(0), 0);
  configure(test_config("group_c.json"));
  open_pad();
  EXPECT_EQ(VTDeviceGetConnectionType(0), 1);
  EXPECT_EQ(VTDisplaySetTarget(-1), 1);
}

TEST_F(vtpadlib_display, bitmaps_are_drawn_blended_and_clipped_and_stores_are_copied) {
  open_pad();
  ASSERT_EQ(VTDisplaySetTarget(2), 2);
  HBITMAP__ red = solid_bitmap(10, 10, 0xFFFF0000);
  // Opaque red, and blue at alpha 0x80.
  HBITMAP__ half_blue = solid_bitmap(10, 10, 0x800000FF);
  ASSERT_EQ(VTDisplaySetImage(5, 5, &red), 0);
  ASSERT_EQ(VTDisplaySetImage(20, 5, &half_blue), 0);
  // Only its 5 x 5 top-left corner fits, x 635 to 639 and y 475 to 479.
  ASSERT_EQ(VTDisplaySetImage(635, 475, &red), 0) << "clipped at the edge";
  EXPECT_EQ(pixel(2, 5, 5), 0xFF0000);
  // The red square covers x and y 5 to 14, so (14, 14) is its last pixel and (15, 15) is white.
  EXPECT_EQ(pixel(2, 14, 14), 0xFF0000);
  EXPECT_EQ(pixel(2, 15, 15), white);
  // Blue at alpha 0x80 over white: red and green become 255 × (255 − 128) / 255 = 127 = 0x7F, and
  // blue stays 0xFF.
  EXPECT_EQ(pixel(2, 25, 10), 0x7F7FFF);
  EXPECT_EQ(pixel(2, 639, 479), 0xFF0000);
  EXPECT_EQ(pixel(0, 5, 5), white) << "memory 0 untouched";

  EXPECT_EQ(VTDisplaySetTarget(0), 0);
  // Copies store 2 into memory 0, the current target, so the red square appears there.
  EXPECT_EQ(VTDisplaySetImageFromStore(2), 0);
  EXPECT_EQ(pixel(0, 5, 5), 0xFF0000);
  EXPECT_EQ(VTDisplaySetImageFromStore(42), -8);

  EXPECT_EQ(VTDisplaySetImage(0, 0, nullptr), -2);
  HBITMAP__ broken = solid_bitmap(10, 10, 0);
  // 11 × 10 does not match the 100 pixels held, so the bitmap is refused with -3.
  broken.width = 11;
  EXPECT_EQ(VTDisplaySetImage(0, 0, &broken), -3);
}

TEST_F(vtpadlib_display, text_in_rect_measures_with_option_1_and_draws_what_fits) {
  open_pad();
  ASSERT_EQ(VTDisplaySetFont(u"Arial", 20, 0), 0);
  // With 1 as the last argument, the call returns the height the text needs. Here the rectangle is
  // 1 pixel high, so nothing is drawn.
  const int32_t one_line = VTDisplaySetTextInRect(40, 100, 300, 1, 0, u"Signature", 1);
  EXPECT_EQ(one_line, 20) << "a font's size is the height of its line";
  // Capitals with accents reach the top row of their line: a rectangle lower than a line
  // measures without drawing.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 100, 300, 1, 0, u"ÂÊÎÔÛ ÄÖÜ Éé", 1), one_line);
  EXPECT_EQ(count_ink(0, 0, 0, 640, 480), 0) << "measuring draws nothing";

  const int32_t wrapped =
      VTDisplaySetTextInRect(40, 100, 300, 1, 0, u"Please sign here to confirm the contract and its terms", 1);
  EXPECT_GE(wrapped, 2 * one_line);
  // Width 0 runs from x 40 to the edge at 640. The empty line between A and B still counts, giving
  // three lines.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 100, 0, 1, 0, u"A\n\nB", 1), 3 * one_line) << "width 0 reaches the edge";
  // A word wider than 60 pixels cannot be broken, so the call answers -21 instead of a height.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 100, 60, 1, 0, u"Unbreakablewordthatistoolong", 1), -21);

  // Larger fonts need more height.
  ASSERT_EQ(VTDisplaySetFont(u"Arial", 40, 1), 0);
  EXPECT_GT(VTDisplaySetTextInRect(40, 100, 300, 1, 0, u"Signature", 1), one_line);

  ASSERT_EQ(VTDisplaySetFont(u"Arial", 20, 0), 0);
  // With room for the line, option 1 both returns the height and draws inside 40..339 × 100..199.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 100, 300, 100, 0, u"Signature", 1), one_line);
  EXPECT_GT(count_ink(0, 40, 100, 300, 100), 50);
  // Rows 0 to 98 and 201 to 479 must stay white.
  EXPECT_EQ(count_ink(0, 0, 0, 640, 99) + count_ink(0, 0, 201, 640, 279), 0) << "nothing outside the rectangle";

  // With 0 as the last argument, success is 0 rather than a height. Alignment 3 is accepted; 9 is
  // refused.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 300, 300, 40, 3, u"centred vertically", 0), 0);
  EXPECT_EQ(VTDisplaySetTextInRect(40, 300, 300, 40, 9, u"x", 0), -3);
  EXPECT_EQ(VTDisplaySetTextInRect(40, 300, 300, 40, 0, nullptr, 0), -2);
  // x 640 lies just past the last column, so the rectangle is refused. From 600 it is cut to 40
  // columns and accepted.
  EXPECT_EQ(VTDisplaySetTextInRect(640, 300, 100, 40, 0, u"x", 0), -3) << "outside the display";
  EXPECT_EQ(VTDisplaySetTextInRect(600, 300, 100, 40, 0, u"x", 0), 0) << "cut at the edge";
  // Height 0 reaches the bottom edge, but from y 500 there is no room. Only the height comes back,
  // and nothing is drawn.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 500, 0, 0, 0, u"Signature", 1), one_line) << "below the bottom edge";
  EXPECT_EQ(count_ink(0, 0, 440, 640, 40), 0);
  // Of a text taller than its rectangle what fits is shown, clipped to the rectangle.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 470, 0, 0, 0, u"Signature", 1), one_line) << "taller than the room left";
  EXPECT_GT(count_ink(0, 40, 470, 300, 10), 20) << "its top part is shown";
  EXPECT_EQ(count_ink(0, 0, 440, 640, 30), 0);
  // Height 50 from y 380 holds the lines at 380 and 400 whole, plus the top 10 rows of the third
  // at 420. The measured height is still all three lines, 60.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 380, 0, 50, 0, u"First\nSecond\nThird", 1), 3 * one_line);
  EXPECT_GT(count_ink(0, 40, 380, 300, 20), 20) << "the first line";
  EXPECT_GT(count_ink(0, 40, 400, 300, 20), 20) << "the second line";
  EXPECT_GT(count_ink(0, 40, 420, 300, 10), 10) << "the top of the third";
  EXPECT_EQ(count_ink(0, 0, 430, 640, 10), 0);
  // A rectangle lower than a line shows the top of the line; one pixel high, it only measures.
  EXPECT_EQ(VTDisplaySetTextInRect(40, 250, 300, 6, 0, u"Name gjpq", 1), one_line);
  EXPECT_GT(count_ink(0, 40, 250, 300, 6), 10);
  EXPECT_EQ(count_ink(0, 0, 201, 640, 49) + count_ink(0, 0, 256, 640, 44), 0) << "nothing outside the rectangle";
  // A font size of 0 is refused with -3.
  EXPECT_EQ(VTDisplaySetFont(u"Arial", 0, 0), -3);
}

// Font searches rely on this: a text that fits at one size fits at every smaller one. Its height
// never shrinks as the font grows, and a word too wide at one size stays too wide above it.
// Random texts with tabs, line breaks, runs of spaces, long words and accents, in each style.
TEST_F(vtpadlib_display, text_needs_no_less_room_at_a_larger_font) {
  open_pad();
  const std::u16string pieces[] = {u"Name", u"I",     u"agree",  u"\u00C4nderungen", u"(Stra\u00DFe", u"5,",
                                   u"W",    u"fi",    u"\t",     u"\n",               u"  ",           u"\r\n",
                                   u"\u00E9t\u00E9", u"Unterschriftsberechtigter", u"x", u"\u00C2\u00CA\u00CE"};
  // A fixed seed repeats the same 300 texts on every run, so a failure can be reproduced from the
  // round SCOPED_TRACE prints.
  std::mt19937 random(29);
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    for (int count = std::uniform_int_distribution(1, 40)(random); count > 0; --count) {
      text += pieces[random() % std::size(pieces)];
      if (random() % 2 == 0) text += u" ";
    }
    // One width in five is 0, reaching the edge from x 20. style takes the 8 values 0 to 7.
    const int32_t width = random() % 5 == 0 ? 0 : std::uniform_int_distribution(30, 600)(random);
    const int32_t style = static_cast<int32_t>(random() % 8);
    SCOPED_TRACE(std::to_string(round) + ": width " + std::to_string(width) + ", style " + std::to_string(style));
    // Starting at 0 lets both checks pass for size 8, since 0 is neither -21 nor negative.
    int32_t smaller = 0;
    for (int32_t size = 8; size <= 48; ++size) {
      ASSERT_EQ(VTDisplaySetFont(u"Arial", size, style), 0);
      const int32_t needed = VTDisplaySetTextInRect(20, 60, width, 1, 0, text.c_str(), 1);
      ASSERT_TRUE(needed >= 0 || needed == -21) << needed;
      // Once a size answers -21, every larger size must answer -21 too.
      EXPECT_TRUE(smaller != -21 || needed == -21) << "too wide at " << size - 1 << ", not at " << size;
      // Heights are compared only when both sizes fit.
      EXPECT_TRUE(smaller < 0 || needed < 0 || needed >= smaller) << smaller << " at " << size - 1 << ", " << needed;
      smaller = needed;
    }
  }
}

TEST_F(vtpadlib_display, erase_rect_with_zero_size_reaches_the_edges) {
  open_pad();
  // Fills memory 0 black so that erased pixels show as white.
  HBITMAP__ black = solid_bitmap(640, 480, 0xFF000000);
  ASSERT_EQ(VTDisplaySetImage(0, 0, &black), 0);
  // Zero width and height reach the edges: rows 56 to 479 are erased across the whole width, while
  // row 55 stays black.
  ASSERT_EQ(VTDisplayEraseRect(0, 56, 0, 0), 0);
  EXPECT_EQ(pixel(0, 639, 55), 0x000000);
  EXPECT_EQ(pixel(0, 0, 56), white);
  EXPECT_EQ(pixel(0, 639, 479), white);
  ASSERT_EQ(VTDisplayErase(), 0);
  EXPECT_EQ(pixel(0, 0, 0), white);
}

TEST_F(vtpadlib_display, save_image_as_stream_follows_the_two_call_protocol) {
  open_pad();
  int32_t length = 0;
  // With a null buffer, the call only reports the length in bytes.
  ASSERT_EQ(VTDisplaySaveImageAsStream(nullptr, &length, 1, 0), 0);
  ASSERT_GT(length, 8);
  std::vector<uint8_t> small(static_cast<std::size_t>(length - 1), 0xAA);
  int32_t small_length = length - 1;
  // A buffer one byte short is refused with -21.
  EXPECT_EQ(VTDisplaySaveImageAsStream(small.data(), &small_length, 1, 0), -21);
  std::vector<uint8_t> file(static_cast<std::size_t>(length));
  ASSERT_EQ(VTDisplaySaveImageAsStream(file.data(), &length, 1, 0), 0);
  // The first four bytes of a PNG file are 0x89 and the letters P, N, G.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  // The third argument picks the format. Each of these types must report a length with 1 as the
  // last argument.
  for (int32_t type : {0, 2, 3, 4}) {
    EXPECT_EQ(VTDisplaySaveImageAsStream(nullptr, &length, type, 1), 0) << type;
    EXPECT_GT(length, 0) << type;
  }
  EXPECT_EQ(VTDisplaySaveImageAsStream(nullptr, nullptr, 1, 0), -2);
  // A last argument of 2 and a format of 7 are both refused with -3.
  EXPECT_EQ(VTDisplaySaveImageAsStream(nullptr, &length, 1, 2), -3);
  EXPECT_EQ(VTDisplaySaveImageAsStream(nullptr, &length, 7, 0), -3);
}

TEST_F(vtpadlib_display, standby_id_names_the_standby_image) {
  open_pad();
  int32_t length = 0;
  // Before a standby image is set, and again after it is cleared with nullptr, the call answers
  // -11.
  EXPECT_EQ(VTDisplayGetStandbyId(nullptr, &length), -11);
  HBITMAP__ logo = solid_bitmap(64, 32, 0xFF336699);
  ASSERT_EQ(VTDisplaySetStandbyImage(&logo), 0);
  ASSERT_EQ(VTDisplayGetStandbyId(nullptr, &length), 0);
  // The length is in UTF-16 units, the size of the id array below without its last element.
  ASSERT_EQ(length, 8);
  std::array<char16_t, 9> id;
  id.fill(u'#');
  ASSERT_EQ(VTDisplayGetStandbyId(id.data(), &length), 0);
  // The last unit keeps its '#', so nothing is written after the 8 units, not even a terminator.
  EXPECT_EQ(id[8], u'#') << "exactly the units asked for";
  int32_t short_length = 7;
  // A length of 7 is one unit too few and is refused with -21.
  EXPECT_EQ(VTDisplayGetStandbyId(id.data(), &short_length), -21);
  ASSERT_EQ(VTDisplaySetStandbyImage(nullptr), 0);
  EXPECT_EQ(VTDisplayGetStandbyId(nullptr, &length), -11);
}

TEST_F(vtpadlib_display, settings_are_checked_and_kept) {
  open_pad();
  int32_t x = -1, y = -1;
  EXPECT_EQ(VTDisplaySetScrollPos(10, 20), 0);
  ASSERT_EQ(VTDisplayGetScrollPos(&x, &y), 0);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  // A null output pointer gives -2.
  EXPECT_EQ(VTDisplayGetScrollPos(nullptr, &y), -2);
  EXPECT_EQ(VTDisplaySetScrollSpeed(25), 0);
  EXPECT_EQ(VTDisplayGetScrollSpeed(), 25);
  EXPECT_EQ(VTDisplaySetRotation(180), 0);
  EXPECT_EQ(VTDisplayGetRotation(), 180);
  // 45 is refused, while 180 was kept and read back.
  EXPECT_EQ(VTDisplaySetRotation(45), -3);
  EXPECT_EQ(VTDisplayGetTargetWidth(), 640);
  EXPECT_EQ(VTDisplayGetTargetHeight(), 480);
  EXPECT_EQ(VTDisplayConfigPen(3, 0x0000FF), 0);
  EXPECT_EQ(VTDisplayConfigPen(0, 0), -3);
  EXPECT_EQ(VTDisplaySetOverlayRect(0, 0, 640, 56), 0);
  EXPECT_EQ(VTDisplayConfigSlideShowEx(u"2;3", u"1000;2000"), 0);
  // Memories and times pair one to one. Two memories with one time are refused, as is memory 99.
  EXPECT_EQ(VTDisplayConfigSlideShowEx(u"2;3", u"1000"), -3);
  EXPECT_EQ(VTDisplayConfigSlideShowEx(u"99", u"1000"), -3);
}

TEST_F(vtpadlib_display, composed_display_is_kept_as_png_for_review) {
  open_pad();
  // A title bar, a text in a rectangle, the signing rectangle (framed) with a signature in it.
  HBITMAP__ bar = solid_bitmap(640, 56, 0xFFB0B0B0);
  ASSERT_EQ(VTDisplaySetImage(0, 0, &bar), 0);
  ASSERT_EQ(VTDisplaySetFont(u"Arial", 28, 1), 0);
  ASSERT_EQ(VTDisplaySetFontColor(0x00000080), 0);
  ASSERT_GT(VTDisplaySetTextInRect(40, 86, 560, 80, 0, u"Please sign below: contract no. 4711", 1), 0);
  HBITMAP__ horizontal = solid_bitmap(560, 2, 0xFF404040);
  HBITMAP__ vertical = solid_bitmap(2, 180, 0xFF404040);
  ASSERT_EQ(VTDisplaySetImage(40, 200, &horizontal), 0);
  ASSERT_EQ(VTDisplaySetImage(40, 378, &horizontal), 0);
  ASSERT_EQ(VTDisplaySetImage(40, 200, &vertical), 0);
  ASSERT_EQ(VTDisplaySetImage(598, 200, &vertical), 0);
  ASSERT_EQ(VTDisplaySetFont(u"Arial", 18, 4), 0);
  ASSERT_EQ(VTDisplaySetText(320, 420, 1, u"Jane Doe, 12/12/2026"), 0);
  ASSERT_EQ(VTSensorSetSignRect(40, 200, 560, 180), 0);
  ASSERT_EQ(VTSignatureStart(), 0);
  std::vector<vtpadsim_pen_point> stroke;
  // 101 points 4 ms apart, times 0 to 400, pressure 500. x runs from 60 to 580 and y follows 290 ±
  // 60 along a sine, all inside the signing rectangle 40..599 × 200..379.
  for (int i = 0; i <= 100; ++i) {
    const double t = i / 100.0;
    stroke.push_back(pen_at(60 + 520 * t, 290 + 60 * std::sin(t * 12), 500, i * 4));
  }
  // Pressure 0 at 404 ms lifts the pen after the last point at 400.
  stroke.push_back(pen_at(580, 290, 0, 404));
  ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), static_cast<int32_t>(stroke.size())), 0);
  // The sine keeps y between 230 and 350, inside the counted rows 225 to 354.
  EXPECT_GT(count_ink(0, 60, 225, 520, 130), 300) << "the pen leaves ink in the signing rectangle";

  const std::string path = test_output("vtpadsim_display.png");
  // Written to the test output folder so a person can look at the composed display after the run.
  ASSERT_EQ(vtpadsim_dump_png(-1, 0, path.c_str()), 0);
  std::ifstream png(path, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  // The first byte is 0x89, so only the next three are compared as text.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

}  // namespace
