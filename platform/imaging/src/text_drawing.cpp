#include "text_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "cairo_canvas.h"
#include "image.h"

namespace imaging {
namespace {

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using context_ptr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void select_face(cairo_t* context, const font_spec& font) {
  cairo_select_font_face(context, font.family.c_str(), font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

// A face's ascent and descent per em as designed: hinted metrics are rounded to whole pixels,
// which would make a cell a pixel higher than asked at some sizes.
struct design_metrics {
  double ascent = 1.0;
  double descent = 0.0;
};

design_metrics measure_design_metrics(const font_spec& font) {
  constexpr double reference_size = 1024;
  const surface_ptr surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy};
  const context_ptr context{cairo_create(surface.get()), cairo_destroy};
  const std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options{
      cairo_font_options_create(), cairo_font_options_destroy};
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(context.get(), options.get());
  select_face(context.get(), font);
  cairo_set_font_size(context.get(), reference_size);
  cairo_font_extents_t extents;
  cairo_font_extents(context.get(), &extents);
  if (!(extents.ascent + extents.descent > 0)) return {};  // a face without metrics: its em is its cell
  return {extents.ascent / reference_size, extents.descent / reference_size};
}

// Looked up once per face: every measurement needs them.
design_metrics design_metrics_of(const font_spec& font) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, bool, bool>, design_metrics> known;
  const auto key = std::make_tuple(font.family, font.bold, font.italic);
  const std::lock_guard lock(mutex);
  const auto found = known.find(key);
  if (found != known.end()) return found->second;
  return known.emplace(key, measure_design_metrics(font)).first->second;
}

// The distance from the top of a line's cell to its baseline.
double cell_ascent(const font_spec& font) {
  const design_metrics metrics = design_metrics_of(font);
  return font.size_px * metrics.ascent / (metrics.ascent + metrics.descent);
}

// The size is the height of the cell, as a Windows font of positive height is given; the face's
// em is the part of the cell that its design gives the em.
void select_font(cairo_t* context, const font_spec& font) {
  select_face(context, font);
  const design_metrics metrics = design_metrics_of(font);
  cairo_set_font_size(context, font.size_px / (metrics.ascent + metrics.descent));
}

// A context on a tiny surface, for measuring without a bitmap.
struct measuring_context {
  surface_ptr surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy};
  context_ptr context{cairo_create(surface.get()), cairo_destroy};
  explicit measuring_context(const font_spec& font) { select_font(context.get(), font); }
};

double advance(cairo_t* context, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(context, text.c_str(), &extents);
  return extents.x_advance;
}

std::size_t utf8_char_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 1;
  return std::min(length, text.size() - at);
}

// Widths of texts as Cairo gives them, each character's advance asked of Cairo once. Cairo
// places a text's glyphs one after the other from 0 and gives where the last one ends, so adding
// the same advances in the same order gives the very same number; measuring a whole line again
// for every word it grows by would cost the square of its length.
class text_widths {
 public:
  explicit text_widths(cairo_t* context) : context_(context) { ascii_.fill(unknown); }

  // Where `text` ends when it follows a text of width `start` (0 for a text of its own).
  double after(double start, std::string_view text) {
    double end = start;
    // Cairo reads a text up to its first zero.
    for (std::size_t at = 0, length = 0; at < text.size() && text[at] != '\0'; at += length) {
      length = utf8_char_length(text, at);
      const double advance = character(text.substr(at, length));
      // Cairo refuses a text that is not UTF-8 with a width of 0, and every text after it.
      if (cairo_status(context_) != CAIRO_STATUS_SUCCESS) return 0;
      end += advance;
    }
    return end;
  }

  double of(std::string_view text) { return after(0, text); }

 private:
  static constexpr double unknown = -1;

  double character(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    double& known =
        lead < 0x80 ? ascii_[lead] : others_.try_emplace(std::string(bytes), unknown).first->second;
    if (known == unknown) known = advance(context_, std::string(bytes));
    return known;
  }

  cairo_t* context_;
  std::array<double, 0x80> ascii_;
  std::unordered_map<std::string, double> others_;
};

// Breaks one over-long word between characters so that each piece fits (at least one character each).
void break_word(text_widths& widths, std::string_view word, double width, std::vector<std::string>& lines) {
  std::string piece;
  double piece_width = 0;
  for (std::size_t at = 0; at < word.size();) {
    const std::size_t length = utf8_char_length(word, at);
    const std::string_view character = word.substr(at, length);
    const double longer_width = widths.after(piece_width, character);
    if (!piece.empty() && longer_width > width) {
      lines.push_back(std::move(piece));
      piece = std::string(character);
      piece_width = widths.of(character);
    } else {
      piece += character;
      piece_width = longer_width;
    }
    at += length;
  }
  lines.push_back(piece);
}

// The widest word met while wrapping, where a word is a run between spaces, tabs and line
// breaks: a caller that cannot show a word wider than the width learns so from the same pass,
// which then stops, since the lines of such a text are of no use to it.
struct widest_word {
  double width = 0;
  bool too_wide(double limit) const { return width > limit; }
  // `word` holds no space or line feed; tabs and carriage returns still divide it.
  void add(text_widths& widths, std::string_view word, double word_width) {
    if (word.find_first_of("\t\r") == std::string_view::npos) {
      width = std::max(width, word_width);
      return;
    }
    for (std::size_t at = 0; at < word.size();) {
      const std::size_t end = std::min(word.find_first_of("\t\r", at), word.size());
      width = std::max(width, widths.of(word.substr(at, end - at)));
      at = end + 1;
    }
  }
};

// Lines are built a word at a time, each candidate's width from the line's so far.
void wrap_paragraph(text_widths& widths, std::string_view paragraph, double width, std::vector<std::string>& lines,
                    widest_word* widest) {
  std::string line;
  double line_width = 0;
  std::size_t at = 0;
  while (at <= paragraph.size()) {
    const std::size_t space = std::min(paragraph.find(' ', at), paragraph.size());
    const std::string_view word = paragraph.substr(at, space - at);
    const double word_width = widths.of(word);
    if (widest != nullptr) {
      widest->add(widths, word, word_width);
      if (widest->too_wide(width)) return;
    }
    const double candidate_width = line.empty() ? word_width : widths.after(widths.after(line_width, " "), word);
    if (candidate_width <= width || (line.empty() && word.empty())) {
      if (!line.empty()) line += ' ';
      line += word;
      line_width = candidate_width;
    } else if (!line.empty() && word_width <= width) {
      lines.push_back(std::move(line));
      line = std::string(word);
      line_width = word_width;
    } else {
      if (!line.empty()) lines.push_back(std::move(line));
      break_word(widths, word, width, lines);
      line = std::move(lines.back());
      lines.pop_back();
      line_width = widths.of(line);
    }
    at = space + 1;
  }
  lines.push_back(std::move(line));
}

// With `widest` given, the widest word is followed and the layout ends at one wider than the
// wrap width.
std::vector<std::string> layout_with(cairo_t* context, std::string_view utf8, int32_t wrap_width,
                                     widest_word* widest = nullptr) {
  text_widths widths(context);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = std::min(utf8.find('\n', at), utf8.size());
    std::string_view paragraph = utf8.substr(at, end - at);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    if (wrap_width > 0)
      wrap_paragraph(widths, paragraph, wrap_width, lines, widest);
    else
      lines.emplace_back(paragraph);
    if (end == utf8.size() || (widest != nullptr && widest->too_wide(wrap_width))) break;
    at = end + 1;
  }
  return lines;
}

void draw_decoration(cairo_t* context, const font_spec& font, double x, double baseline, double width) {
  const double thickness = std::max(1.0, font.size_px / 14.0);
  cairo_set_line_width(context, thickness);
  if (font.underline) {
    cairo_move_to(context, x, baseline + thickness * 1.5);
    cairo_rel_line_to(context, width, 0);
  }
  if (font.strikeout) {
    cairo_move_to(context, x, baseline - font.size_px * 0.28);
    cairo_rel_line_to(context, width, 0);
  }
  cairo_stroke(context);
}

void draw_lines(cairo_t* context, const std::vector<std::string>& lines, const font_spec& font, double anchor_x,
                double top, horizontal_alignment horizontal) {
  const int32_t height = line_height(font);
  const double ascent = cell_ascent(font);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double width = advance(context, lines[i]);
    double x = anchor_x;
    if (horizontal == horizontal_alignment::centre) x -= width / 2;
    if (horizontal == horizontal_alignment::right) x -= width;
    x = std::round(x);
    const double baseline = std::round(top + static_cast<double>(i) * height + ascent);
    cairo_move_to(context, x, baseline);
    cairo_show_text(context, lines[i].c_str());
    if (font.underline || font.strikeout) draw_decoration(context, font, x, baseline, width);
  }
}

}  // namespace

std::vector<std::string> layout_lines(std::string_view utf8, const font_spec& font, int32_t wrap_width) {
  measuring_context measure(font);
  return layout_with(measure.context.get(), utf8, wrap_width);
}

// Lines follow each other at the cell's height, without the face's extra line gap.
int32_t line_height(const font_spec& font) { return static_cast<int32_t>(std::ceil(font.size_px)); }

int32_t measure_text_height(std::string_view utf8, const font_spec& font, int32_t width) {
  measuring_context measure(font);
  const auto lines = layout_with(measure.context.get(), utf8, std::max(width, 1));
  return static_cast<int32_t>(lines.size()) * line_height(font);
}

int32_t measure_text_width(std::string_view utf8, const font_spec& font) {
  measuring_context measure(font);
  double widest = 0;
  for (const auto& line : layout_with(measure.context.get(), utf8, 0))
    widest = std::max(widest, advance(measure.context.get(), line));
  return static_cast<int32_t>(std::ceil(widest));
}

wrapped_text measure_wrapped_text(std::string_view utf8, const font_spec& font, int32_t width) {
  measuring_context measure(font);
  widest_word widest;
  const auto lines = layout_with(measure.context.get(), utf8, std::max(width, 1), &widest);
  return {static_cast<int32_t>(lines.size()) * line_height(font), static_cast<int32_t>(std::ceil(widest.width))};
}

int32_t draw_text_in_rect(HBITMAP target, const pixel_rect& rect, std::string_view utf8, const font_spec& font,
                          uint32_t argb, horizontal_alignment horizontal, vertical_alignment vertical, bool wrap) {
  cairo_canvas canvas(target);
  cairo_t* context = canvas.context();
  select_font(context, font);
  const auto lines = layout_with(context, utf8, wrap ? std::max(rect.width, 1) : 0);
  const int32_t total = static_cast<int32_t>(lines.size()) * line_height(font);
  double top = rect.top;
  if (vertical == vertical_alignment::middle) top += (rect.height - total) / 2.0;
  if (vertical == vertical_alignment::bottom) top += rect.height - total;
  double anchor = rect.left;
  if (horizontal == horizontal_alignment::centre) anchor += rect.width / 2.0;
  if (horizontal == horizontal_alignment::right) anchor += rect.width;
  cairo_rectangle(context, rect.left, rect.top, rect.width, rect.height);
  cairo_clip(context);
  set_source_argb(context, argb);
  draw_lines(context, lines, font, anchor, std::round(top), horizontal);
  return total;
}

void draw_text_at(HBITMAP target, int32_t x, int32_t y, std::string_view utf8, const font_spec& font, uint32_t argb,
                  horizontal_alignment horizontal) {
  cairo_canvas canvas(target);
  cairo_t* context = canvas.context();
  select_font(context, font);
  set_source_argb(context, argb);
  draw_lines(context, layout_with(context, utf8, 0), font, x, y, horizontal);
}

void fill_rect(HBITMAP target, const pixel_rect& rect, uint32_t argb) {
  if (target == nullptr) throw std::invalid_argument("no bitmap");
  const int64_t left = std::max<int64_t>(rect.left, 0);
  const int64_t top = std::max<int64_t>(rect.top, 0);
  const int64_t right = std::min<int64_t>(int64_t{rect.left} + rect.width, target->width);
  const int64_t bottom = std::min<int64_t>(int64_t{rect.top} + rect.height, target->height);
  for (int64_t y = top; y < bottom; ++y)
    std::fill(target->argb.begin() + y * target->width + left, target->argb.begin() + y * target->width + right, argb);
}

void draw_bitmap(HBITMAP target, const HBITMAP__& source, int32_t x, int32_t y) {
  if (target == nullptr) throw std::invalid_argument("no bitmap");
  for (int64_t sy = 0; sy < source.height; ++sy) {
    const int64_t ty = sy + y;
    if (ty < 0 || ty >= target->height) continue;
    for (int64_t sx = 0; sx < source.width; ++sx) {
      const int64_t tx = sx + x;
      if (tx < 0 || tx >= target->width) continue;
      const uint32_t pixel = source.argb[static_cast<std::size_t>(sy * source.width + sx)];
      uint32_t& out = target->argb[static_cast<std::size_t>(ty * target->width + tx)];
      const uint32_t alpha = pixel >> 24;
      if (alpha == 255) {
        out = pixel;
      } else if (alpha != 0) {
        const uint32_t blended = composite_over(pixel, out & 0xFFFFFFu);
        out = (out >> 24 == 255) ? blended : std::max(out & 0xFF000000u, pixel & 0xFF000000u) | (blended & 0xFFFFFFu);
      }
    }
  }
}

}  // namespace imaging

// fontconfig keeps its configuration and font caches for the life of the process; LeakSanitizer
// would report them at exit. Weak, so that a program with its own suppressions keeps them.
#if defined(__SANITIZE_ADDRESS__)
#define VTPAD_IMAGING_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VTPAD_IMAGING_ASAN 1
#endif
#endif
#ifdef VTPAD_IMAGING_ASAN
extern "C" __attribute__((weak, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
