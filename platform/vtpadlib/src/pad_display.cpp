/*
 * Holds one pad's display memories and drawing state, and carries out the display commands on
 * them. Text, bitmaps and erasing write to the target memory chosen by set_target, while pen ink
 * always goes to memory 0. set_target(-1) allocates stores from memory 2 upward, tracked in
 * handed_out_ until reset_store_allocation clears them. Arguments are checked first and refused
 * with error(invalid_parameter) or error(no_such_memory). The scroll, rotation, overlay, standby
 * and slide-show settings are validated and stored here.
 */
#include "pad_display.h"

#include <zlib.h>

#include <algorithm>
#include <boost/algorithm/string.hpp>
#include <cmath>
#include <cstdio>

#include "bitmap_handle.h"
#include "circle_fill.h"
#include "text_drawing.h"
#include "error_codes.h"
#include "utf16.h"

namespace vtpadsim {

namespace {

// Largest scroll offset on either axis.
constexpr int32_t max_scroll = 32767;

// Splits on ';' and ',' and skips empty pieces, so "1;;2, 3" gives 1, 2, 3 and an empty text gives
// an empty list. Pieces longer than nine digits are refused before stoi, which keeps every
// accepted value inside int32. Signs and other characters are refused too.
std::vector<int32_t> parse_number_list(const std::u16string& text, int32_t low, int32_t high) {
  std::vector<std::string> pieces;
  const std::string narrow = to_utf8(text);
  boost::algorithm::split(pieces, narrow, [](char c) { return c == ';' || c == ','; });
  std::vector<int32_t> numbers;
  for (auto piece : pieces) {
    boost::algorithm::trim(piece);
    if (piece.empty()) continue;
    if (piece.size() > 9 || !std::all_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
      throw error(invalid_parameter, "number list");
    }
    const int32_t value = std::stoi(piece);
    if (value < low || value > high) throw error(invalid_parameter, "number list value");
    numbers.push_back(value);
  }
  return numbers;
}

}  // namespace

uint32_t colorref_to_rgb(int32_t colorref) {
  const auto value = static_cast<uint32_t>(colorref);
  // Swaps the red and blue bytes and drops the top byte. Example: 0x00FF8000 (blue FF, green 80,
  // red 00) gives 0x000080FF.
  return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

pad_display::pad_display(int32_t width, int32_t height, int32_t memories)
    : width_(width), height_(height), handed_out_(static_cast<std::size_t>(memories), false) {
  memories_.reserve(static_cast<std::size_t>(memories));
  for (int32_t i = 0; i < memories; ++i) memories_.emplace_back(width, height);
}

const display_memory& pad_display::memory(int32_t id) const {
  if (id < 0 || id >= memory_count()) {
    throw error(no_such_memory, "image memory " + std::to_string(id) + " does not exist on this pad");
  }
  return memories_[static_cast<std::size_t>(id)];
}

int32_t pad_display::set_target(int32_t target, bool stores_usable) {
  // The search runs from memory 2 for the first store not yet handed out. Example: with 4
  // memories, successive calls give 2, 3 and then 1.
  if (target == -1) {
    target_ = 1;
    if (stores_usable) {
      for (int32_t id = 2; id < memory_count(); ++id) {
        if (!handed_out_[static_cast<std::size_t>(id)]) {
          handed_out_[static_cast<std::size_t>(id)] = true;
          target_ = id;
          break;
        }
      }
    }
    return target_;
  }
  memory(target);  // validates
  target_ = target;
  return target_;
}

void pad_display::reset_store_allocation() {
  std::fill(handed_out_.begin(), handed_out_.end(), false);
  // The target goes back to memory 0, what the signer sees.
  target_ = 0;
}

void pad_display::copy_from_store(int32_t store) {
  const display_memory& source = memory(store);
  // Copying a memory onto itself is skipped. An invalid store still throws first, because memory()
  // runs before this check.
  if (store == target_) return;
  memories_[static_cast<std::size_t>(target_)].copy_from(source);
}

void pad_display::draw_bitmap(int32_t x, int32_t y, HBITMAP bitmap) {
  if (bitmap == nullptr) throw error(null_pointer, "bitmap");
  // The pixel array must hold exactly width times height values before it is drawn.
  if (bitmap->width <= 0 || bitmap->height <= 0 ||
      bitmap->argb.size() != static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height)) {
    throw error(invalid_parameter, "bitmap");
  }
  imaging::draw_bitmap(target_memory().bitmap(), *bitmap, x, y);
}

void pad_display::set_font(const std::string& name, int32_t size, int32_t style) {
  // All three values are checked before any is stored, so a refused call leaves the previous font
  // in place.
  if (name.empty() || size < 1 || size > 1000 || style < 0 || style > 7) throw error(invalid_parameter, "font");
  font_.name = name;
  font_.size = size;
  font_.style = style;
}

void pad_display::set_font_color(int32_t colorref) { font_.rgb = colorref_to_rgb(colorref); }

int32_t pad_display::text_in_rect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t alignment,
                                  const std::u16string& text, int32_t options) {
  // Option 0 draws the text, option 1 calls draw_text_in_rect in the measuring mode described
  // below, and any other option is refused.
  if (options != 0 && options != 1) throw error(invalid_parameter, "text options");
  check_alignment(alignment);
  display_memory& target = target_memory();
  if (options == 0) {
    // Drawing goes through resolve_rect, so the rectangle must start inside the target memory.
    const rect area = resolve_rect(left, top, width, height, target.width(), target.height());
    return draw_text_in_rect(target, font_, area, alignment, text, false);
  }
  // Measuring also works for a rectangle that starts at or below the bottom edge (a list that
  // runs off the display): the text then needs more room than there is and nothing of it shows.
  if (left < 0 || top < 0 || width < 0 || height < 0 || left >= target.width()) {
    throw error(invalid_parameter, "text rectangle");
  }
  const int32_t room_x = target.width() - left;
  // Example: on a 480-pixel-high memory, top 500 with height 40 gives room_y 0 and an area of
  // height 0.
  const int32_t room_y = std::max(0, target.height() - top);
  const rect area{left, top, width == 0 || width > room_x ? room_x : width,
                  height == 0 || height > room_y ? room_y : height};
  return draw_text_in_rect(target, font_, area, alignment, text, true);
}

void pad_display::text_at(int32_t x, int32_t y, uint32_t alignment, const std::u16string& text) {
  display_memory& target = target_memory();
  if (x < 0 || y < 0 || x >= target.width() || y >= target.height()) throw error(invalid_parameter, "text position");
  draw_text_at(target, font_, x, y, alignment, text);
}

void pad_display::erase_rect(int32_t left, int32_t top, int32_t width, int32_t height) {
  display_memory& target = target_memory();
  const rect area = resolve_rect(left, top, width, height, target.width(), target.height());
  // Only the resolved area is filled, while erase() below clears the whole target memory.
  imaging::fill_rect(target.bitmap(), imaging::pixel_rect{area.left, area.top, area.width, area.height}, 0xFFFFFFFF);
}

void pad_display::erase() { memories_[static_cast<std::size_t>(target_)].fill(0xFFFFFF); }

void pad_display::config_pen(int32_t width, int32_t colorref) {
  if (width < 1 || width > 50) throw error(invalid_parameter, "pen width");
  pen_.width = width;
  pen_.rgb = colorref_to_rgb(colorref);
}

void pad_display::draw_ink(double x0, double y0, double x1, double y1) {
  // Round stamps along the segment: the pen moves a few pixels between samples, and a drawing
  // context per sample would cost a pass over the whole display at every point.
  const double length = std::hypot(x1 - x0, y1 - y0);
  // A NaN or infinite coordinate gives a non-finite length and draws nothing.
  if (!std::isfinite(length)) return;
  // Example: width 2 and length 10 give step 0.5 and stamps 21, so 22 circles are drawn at t = 0,
  // 1/21, ..., 1. Length 0 gives stamps 1, so there is no division by zero. At most 20001
  // intervals are drawn per segment.
  const double step = std::max(0.5, pen_.width / 4.0);
  const int stamps = static_cast<int>(std::min(length / step, 20000.0)) + 1;
  for (int i = 0; i <= stamps; ++i) {
    const double t = static_cast<double>(i) / stamps;
    imaging::fill_circle(memories_.front().bitmap(), x0 + t * (x1 - x0), y0 + t * (y1 - y0), pen_.width, pen_.rgb,
                         true);
  }
}

void pad_display::snapshot_visible() {
  // The snapshot memory is allocated on the first call and reused afterwards.
  if (!snapshot_) snapshot_.emplace(width_, height_);
  snapshot_->copy_from(memories_.front());
}

void pad_display::restore_visible() {
  // Without an earlier snapshot, restoring does nothing.
  if (snapshot_) memories_.front().copy_from(*snapshot_);
}

void pad_display::set_overlay(int32_t left, int32_t top, int32_t width, int32_t height) {
  // The area is the pad's full display size, not the current target memory.
  overlay_ = resolve_rect(left, top, width, height, width_, height_);
}

void pad_display::set_scroll_pos(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x > max_scroll || y > max_scroll) throw error(invalid_parameter, "scroll position");
  scroll_x_ = x;
  scroll_y_ = y;
}

bool pad_display::scroll_by(int32_t dx, int32_t dy) {
  // Clamped rather than refused. Example: at x 10, dx -25 gives 0 and returns true, and the same
  // call again returns false.
  const int32_t x = std::clamp(scroll_x_ + dx, 0, max_scroll);
  const int32_t y = std::clamp(scroll_y_ + dy, 0, max_scroll);
  const bool changed = x != scroll_x_ || y != scroll_y_;
  scroll_x_ = x;
  scroll_y_ = y;
  return changed;
}

void pad_display::set_scroll_speed(int32_t speed) {
  if (speed < 1 || speed > 1000) throw error(invalid_parameter, "scroll speed");
  scroll_speed_ = speed;
}

void pad_display::set_rotation(int32_t rotation) {
  if (rotation != 0 && rotation != 180) throw error(invalid_parameter, "rotation");
  rotation_ = rotation;
}

void pad_display::set_standby_image(HBITMAP bitmap) {
  if (bitmap == nullptr) {
    // A null bitmap removes the standby image's identifier instead of being an error.
    standby_id_.clear();
    return;
  }
  if (bitmap->width <= 0 || bitmap->height <= 0 ||
      bitmap->argb.size() != static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height)) {
    throw error(invalid_parameter, "standby bitmap");
  }
  // The identifier names the picture, so the same picture stored twice keeps its identifier.
  uLong crc = crc32(0L, Z_NULL, 0);
  // CRC-32 over the raw pixel words, printed as eight upper-case hex digits.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bitmap->argb.data()),
              static_cast<uInt>(bitmap->argb.size() * sizeof(uint32_t)));
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  standby_id_ = to_utf16(text);
}

void pad_display::config_slide_show(const std::u16string& slides, const std::u16string& durations) {
  // Slide ids must name existing memories and durations must lie from 1 to 3600000. Both lists are
  // parsed before either is stored, so a refused call keeps the old slide show.
  std::vector<int32_t> slide_ids = parse_number_list(slides, 0, memory_count() - 1);
  std::vector<int32_t> times = parse_number_list(durations, 1, 3600000);
  if (slide_ids.size() != times.size()) throw error(invalid_parameter, "slide show lists differ in length");
  slides_ = std::move(slide_ids);
  durations_ = std::move(times);
}

}  // namespace vtpadsim
