// Drawing for the pad display with Cairo and FreeType. Offers:
//  - draw_text_in_rect: UTF-8 text in a font (family name, cell height in pixels, bold, italic, underline,
//    strikeout) and colour, aligned in a rectangle, word-wrapped on request, clipped to it;
//  - draw_text_at: one line of text anchored at a point;
//  - measure_text_height / measure_text_width / measure_wrapped_text: what such text needs (the
//    height with word wrap in a given width, the width of one line, of its widest word);
//  - fill_rect and draw_bitmap: plain fills and copies of one bitmap onto another.
// Font families resolve through fontconfig, so "Arial" is drawn with Liberation Sans, whose
// metrics are Arial's. In sanitizer builds fontconfig's lifelong caches are kept out of leak reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap_handle.h"

namespace imaging {

struct font_spec {
  std::string family = "Arial";
  // The height of a line's cell (ascent + descent) in pixels, as a Windows font of positive
  // height is given: text of size N fits N pixels, descenders included.
  double size_px = 20.0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

struct pixel_rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

enum class horizontal_alignment { left, centre, right };
enum class vertical_alignment { top, middle, bottom };

// The lines the text breaks into: at '\n' always, and with a positive wrap width also between
// words (a word wider than the width is broken between characters).
std::vector<std::string> layout_lines(std::string_view utf8, const font_spec& font, int32_t wrap_width);

// The height of one line: the cell's, rounded up; lines follow each other without a gap.
int32_t line_height(const font_spec& font);

// Height that the text needs when wrapped into width pixels (a whole number of lines).
int32_t measure_text_height(std::string_view utf8, const font_spec& font, int32_t width);

// Width of the widest line of the text, without wrapping.
int32_t measure_text_width(std::string_view utf8, const font_spec& font);

// Wrapping a text into a width, for a caller that shows no word wider than the width: the
// width of the widest word (of the runs between spaces, tabs and line breaks) and, when that is
// not wider than the width, the height that the text needs.
struct wrapped_text {
  int32_t height = 0;
  int32_t widest_word = 0;
};
wrapped_text measure_wrapped_text(std::string_view utf8, const font_spec& font, int32_t width);

// Draws the text in the rectangle, clipped to it; returns the height the text takes.
// Throws std::invalid_argument for a null bitmap.
int32_t draw_text_in_rect(HBITMAP target, const pixel_rect& rect, std::string_view utf8, const font_spec& font,
                          uint32_t argb, horizontal_alignment horizontal, vertical_alignment vertical, bool wrap);

// One line (or several at '\n') whose top is at y and whose left edge, centre or right edge is at x.
void draw_text_at(HBITMAP target, int32_t x, int32_t y, std::string_view utf8, const font_spec& font, uint32_t argb,
                  horizontal_alignment horizontal);

// Sets every pixel of the rectangle (clipped to the bitmap) to the colour.
void fill_rect(HBITMAP target, const pixel_rect& rect, uint32_t argb);

// Copies the source onto the target with its top-left corner at (x, y), blending by the
// source's alpha; parts outside the target are dropped.
void draw_bitmap(HBITMAP target, const HBITMAP__& source, int32_t x, int32_t y);

}  // namespace imaging
