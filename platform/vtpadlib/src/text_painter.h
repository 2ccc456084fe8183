// The driver's rules for text on a pad display; the imaging layer lays out and draws the glyphs
// (Cairo and FreeType; fontconfig maps "Arial" to Liberation Sans).
#pragma once

#include <cstdint>
#include <string>

#include "display_memory.h"
#include "geometry.h"

namespace vtpadsim {

enum font_style_flags : int32_t { font_bold = 1, font_underline = 2, font_italic = 4 };

struct font_spec {
  std::string name = "Arial";
  int32_t size = 12;  // pixels
  int32_t style = 0;
  uint32_t rgb = 0x000000;
};

// Alignments 0 to 5: horizontal = alignment % 3 (0 left, 1 centre, 2 right); 0 to 2 start at the
// top, 3 to 5 are centred vertically. Throws error(invalid_parameter) for any other value.
void check_alignment(uint32_t alignment);

// Draws text into the rectangle, clipped to it. Without wrapping the result is 0. With wrapping
// the text is broken between words to the rectangle's width and the result is the height that
// the whole text needs; of a text taller than the rectangle what fits is shown, clipped, but a
// rectangle one pixel high, as callers measure with, is left untouched. A word wider than the
// rectangle gives error(too_small) and draws nothing. The font's size is the height of a line.
int32_t draw_text_in_rect(display_memory& memory, const font_spec& font, const rect& area, uint32_t alignment,
                          const std::u16string& text, bool wrap);

// One line at a point: alignment 0 left, 1 centred, 2 right of x; y is the top of the line.
void draw_text_at(display_memory& memory, const font_spec& font, int32_t x, int32_t y, uint32_t alignment,
                  const std::u16string& text);

}  // namespace vtpadsim
