/*
 * Tests text measuring, line wrapping and drawing onto ARGB bitmaps. Widths and heights come from
 * measure_text_width, line_height and measure_text_height, and layout_lines is checked to wrap
 * greedily without losing text. The drawing tests count pixels that changed on a white or
 * transparent bitmap, inside and outside the area the text may use. Each test releases its
 * create_bitmap result with delete_bitmap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text_drawing.h"

namespace {

using imaging::font_spec;

// Counts pixels that are no longer opaque white (0xFFFFFFFF), either inside the rectangle or
// outside it as count_inside chooses. The rectangle is half-open: left and top are included,
// left+width and top+height are not.
std::size_t changed_pixels(const HBITMAP__& bitmap, const imaging::pixel_rect& inside, bool count_inside) {
  std::size_t changed = 0;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x) {
      const bool in = x >= inside.left && x < inside.left + inside.width && y >= inside.top && y < inside.top + inside.height;
      if (in == count_inside && bitmap.argb[static_cast<std::size_t>(y) * bitmap.width + x] != 0xFFFFFFFFu) ++changed;
    }
  return changed;
}

// "Arial" must measure exactly like "Liberation Sans" at the same size, and bold must come out
// wider.
TEST(ImagingText, ArialMeasuresLikeLiberationSans) {
  font_spec arial{"Arial", 24};
  font_spec liberation{"Liberation Sans", 24};
  EXPECT_EQ(imaging::measure_text_width("Bitte unterschreiben", arial),
            imaging::measure_text_width("Bitte unterschreiben", liberation));
  font_spec bold = arial;
  bold.bold = true;
  EXPECT_GT(imaging::measure_text_width("Bitte unterschreiben", bold), imaging::measure_text_width("Bitte unterschreiben", arial));
}

TEST(ImagingText, WrappingAddsWholeLines) {
  const font_spec font{"Arial", 20};
  const std::string text = "Ich bestaetige hiermit den Empfang der Ware in einwandfreiem Zustand";
  const int32_t line = imaging::line_height(font);
  EXPECT_GT(line, 18);
  // At a width of 100000 the sentence fits on one line, so its height is exactly one line.
  EXPECT_EQ(imaging::measure_text_height(text, font, 100000), line);
  const int32_t narrow = imaging::measure_text_height(text, font, 150);
  EXPECT_GT(narrow, 2 * line);
  // A wrapped height is a whole number of lines, and more than 2 lines means at least 3.
  EXPECT_EQ(narrow % line, 0);
  for (const auto& l : imaging::layout_lines(text, font, 150)) EXPECT_LE(imaging::measure_text_width(l, font), 150) << l;
  // Both newlines force a break and the trailing one still opens an empty line, giving three
  // lines.
  EXPECT_EQ(imaging::layout_lines("a\nb\n", font, 0).size(), 3u);
  // One word wider than the width is broken between characters, never lost.
  std::string joined;
  // At width 40 and 20 px the word is wider than a line, so it is split across lines, and joining
  // them must give it back unchanged.
  for (const auto& l : imaging::layout_lines("Unterschriftsberechtigter", font, 40)) joined += l;
  EXPECT_EQ(joined, "Unterschriftsberechtigter");
}

// Wrapping is greedy on whole-line widths: each line is as wide as it may be, measured whole,
// whatever sums the layout adds up on its way. Random paragraphs in several faces and widths.
TEST(ImagingText, EachWrappedLineIsTheLongestRunOfWordsThatFits) {
  // The word list mixes multi-byte UTF-8 letters, digits and punctuation, so whole-line widths are
  // tested on more than plain ASCII.
  const std::vector<std::string> words = {
      "I",  "agree", "that", "the", "W",       "Kaufvertrag", "\u00C4nderung", "m\u00FCssen",    "fi",
      "5,", "ok.",   "xyz",  "a",   "1234567", "terms",       "(Stra\u00DFe",  "\u00DCberlingen", "\u00E9t\u00E9"};
  // A fixed seed makes all 300 rounds repeat exactly, and the trace prints the paragraph, width
  // and size of a failing round.
  std::mt19937 random(29);
  for (int round = 0; round < 300; ++round) {
    font_spec font{"Arial", static_cast<double>(std::uniform_int_distribution(8, 40)(random))};
    font.bold = random() % 3 == 0;
    font.italic = random() % 4 == 0;
    const int32_t width = std::uniform_int_distribution(40, 600)(random);
    std::string paragraph;
    for (int count = std::uniform_int_distribution(1, 60)(random); count > 0; --count) {
      const std::string& word = words[random() % words.size()];
      // Skipping words wider than the width lets every line end between words, so joining the
      // lines with single spaces must rebuild the paragraph.
      if (imaging::measure_text_width(word, font) > width) continue;  // breaking a word is checked above
      paragraph += (paragraph.empty() ? "" : " ") + word;
    }
    SCOPED_TRACE(paragraph + " in " + std::to_string(width) + " at " + std::to_string(font.size_px));
    const auto lines = imaging::layout_lines(paragraph, font, width);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      joined += (i ? " " : "") + lines[i];
      EXPECT_LE(imaging::measure_text_width(lines[i], font), width) << lines[i];
      if (i + 1 < lines.size()) {
        // This is the first word of the next line, or the whole line if it has no space. It must
        // not fit on this line, or the layout broke too early.
        const std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
        EXPECT_GT(imaging::measure_text_width(lines[i] + " " + next_word, font), width) << lines[i];
      }
    }
    EXPECT_EQ(joined, paragraph);
  }
}

// size_px is the whole line height. line_height equals the size, two lines take twice it, and text
// drawn with top = size must keep all ink, descenders of g, j, p, q, y and umlaut dots included,
// in rows size to 2*size - 1.
TEST(ImagingText, SizeIsTheHeightOfALineDescendersIncluded) {
  for (const int size : {12, 18, 20, 25, 30, 40, 50}) {
    SCOPED_TRACE(size);
    const font_spec font{"Arial", static_cast<double>(size)};
    EXPECT_EQ(imaging::line_height(font), size);
    EXPECT_EQ(imaging::measure_text_height("Signature\nagreed", font, 100000), 2 * size);
    // The bitmap is three lines tall, so ink spilling above or below the middle line stays inside
    // it and gets counted.
    HBITMAP bitmap = imaging::create_bitmap(800, 3 * size, 0xFFFFFFFFu);
    imaging::draw_text_at(bitmap, 0, size, "Signature: jgpqy \u00C4\u00D6\u00DC", font, 0xFF000000u,
                          imaging::horizontal_alignment::left);
    EXPECT_GT(changed_pixels(*bitmap, {0, size, 800, size}, true), 0u);
    EXPECT_EQ(changed_pixels(*bitmap, {0, size, 800, size}, false), 0u) << "ink outside the line's cell";
    imaging::delete_bitmap(bitmap);
  }
}

TEST(ImagingText, DrawsOnlyInsideItsRectangle) {
  HBITMAP bitmap = imaging::create_bitmap(200, 100, 0xFFFFFFFFu);
  const imaging::pixel_rect rect{20, 10, 120, 40};
  // The text is centred in the 120x40 rectangle at (20, 10). The returned value must be positive,
  // more than 50 pixels inside must change, and none outside may change.
  const int32_t used = imaging::draw_text_in_rect(bitmap, rect, "Name: Max Mustermann, Musterstadt", {"Arial", 16},
                                                  0xFF000000u, imaging::horizontal_alignment::centre,
                                                  imaging::vertical_alignment::middle, true);
  EXPECT_GT(used, 0);
  EXPECT_GT(changed_pixels(*bitmap, rect, true), 50u);
  EXPECT_EQ(changed_pixels(*bitmap, rect, false), 0u);
  // Every pixel keeps alpha 0xFF: drawing on opaque white must not lower alpha anywhere.
  EXPECT_TRUE(std::all_of(bitmap->argb.begin(), bitmap->argb.end(), [](uint32_t p) { return p >> 24 == 0xFF; }));
  imaging::delete_bitmap(bitmap);
}

// On a fully transparent bitmap, some pixels must equal the text colour 0xFFFF0000 exactly, so
// opaque ink is stored at full colour and full alpha.
TEST(ImagingText, DrawsOnTransparentBitmapKeepingStraightAlpha) {
  HBITMAP bitmap = imaging::create_bitmap(80, 30, 0x00000000u);
  imaging::draw_text_at(bitmap, 2, 2, "Hallo", {"Arial", 20}, 0xFFFF0000u, imaging::horizontal_alignment::left);
  const bool any_red = std::any_of(bitmap->argb.begin(), bitmap->argb.end(), [](uint32_t p) { return p == 0xFFFF0000u; });
  EXPECT_TRUE(any_red);
  imaging::delete_bitmap(bitmap);
}

}  // namespace
