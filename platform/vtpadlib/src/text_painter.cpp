#include "text_painter.h"

#include <algorithm>
#include <vector>

#include "error_codes.h"
#include "text_drawing.h"
#include "utf16.h"

namespace vtpadsim {

namespace {

constexpr uint32_t opaque = 0xFF000000;

imaging::font_spec imaging_font(const font_spec& font) {
  imaging::font_spec result;
  result.family = font.name;
  result.size_px = font.size;
  result.bold = (font.style & font_bold) != 0;
  result.italic = (font.style & font_italic) != 0;
  result.underline = (font.style & font_underline) != 0;
  return result;
}

imaging::horizontal_alignment horizontal(uint32_t alignment) {
  switch (alignment % 3) {
    case 1:
      return imaging::horizontal_alignment::centre;
    case 2:
      return imaging::horizontal_alignment::right;
    default:
      return imaging::horizontal_alignment::left;
  }
}

}  // namespace

void check_alignment(uint32_t alignment) {
  if (alignment > 5) throw error(invalid_parameter, "alignment");
}

int32_t draw_text_in_rect(display_memory& memory, const font_spec& font, const rect& area, uint32_t alignment,
                          const std::u16string& text, bool wrap) {
  check_alignment(alignment);
  const imaging::font_spec face = imaging_font(font);
  const std::string utf8 = to_utf8(text);
  const imaging::pixel_rect target{area.left, area.top, area.width, area.height};
  const auto vertical = alignment >= 3 ? imaging::vertical_alignment::middle : imaging::vertical_alignment::top;
  if (!wrap) {
    imaging::draw_text_in_rect(memory.bitmap(), target, utf8, face, opaque | font.rgb, horizontal(alignment), vertical,
                               false);
    return 0;
  }
  // The pad breaks lines only between words; a word that alone is too wide cannot be shown.
  const imaging::wrapped_text wrapped = imaging::measure_wrapped_text(utf8, face, area.width);
  if (wrapped.widest_word > area.width) throw error(too_small, "a word is wider than the rectangle");
  // A rectangle one pixel high is how callers measure a text: nothing is drawn into it. Any
  // other shows what fits of the text, clipped to the rectangle.
  if (area.height > 1) {
    imaging::draw_text_in_rect(memory.bitmap(), target, utf8, face, opaque | font.rgb, horizontal(alignment), vertical,
                               true);
  }
  return wrapped.height;
}

void draw_text_at(display_memory& memory, const font_spec& font, int32_t x, int32_t y, uint32_t alignment,
                  const std::u16string& text) {
  if (alignment > 2) throw error(invalid_parameter, "alignment");
  imaging::draw_text_at(memory.bitmap(), x, y, to_utf8(text), imaging_font(font), opaque | font.rgb,
                        horizontal(alignment));
}

}  // namespace vtpadsim
