// The selection dialog's font search: one size for the whole dialog, the largest from 12 to 40
// at which the fields, in groups as large as every group allows, each fit below the title bar.
//
// A group's text is its fields' texts with a blank line between two, and the driver lays out
// every paragraph on its own, so a group needs its texts' heights and one blank line per gap.
// A text that fits at one size fits at every smaller one: its glyphs, and with them its lines
// and its words, grow with the size. So the search never needs to try the sizes one by one:
//  - the group size is the largest at which every group fits at 12, found from the heights at 12
//    alone, kept as running sums so that any group's height is one subtraction;
//  - the font size is the smallest of the groups' largest fitting sizes, at most 40: each group is
//    tried at the smallest size found so far, and only one that does not fit there has its own
//    size found by halving the sizes between 12 and that one.
// A text is thus measured once at 12, once at the size its group is first tried at, and about
// five times more when its group lowers the size, whatever the shapes of the fields; the server
// answers every page on one thread and may not stop for a dialog of many fields.
#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "pads/defaultpad.hpp"
#include "pads/defaultpad_layout.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr int32_t largest_font_size = 40;
constexpr int32_t does_not_fit = -21;

// Whether a group fits at a size, or the driver's negative code when a measurement failed.
struct verdict {
  bool fits = false;
  int32_t code = 0;
};

// A measurement that gave no height: a word too wide makes its group too wide; any other code
// ends the search.
verdict no_height(int32_t code) { return {false, code == does_not_fit ? 0 : code}; }

// The driver's measurements of the field texts and of the blank line between two, at the
// measuring place of the dialog; the font is set only when the size changes.
class text_measure {
 public:
  text_measure(const std::vector<selection_field>& fields, int32_t x, int32_t y) : fields_(fields), x_(x), y_(y) {}

  std::size_t count() const { return fields_.size(); }

  // The height that text `i` needs at a size, or the driver's negative code (-21: a word wider
  // than the display).
  int32_t text(std::size_t i, int32_t size) {
    utilities::assign_utf16(units_, fields_[i].text);
    return measure(units_.c_str(), size);
  }

  // The height of the blank line between two fields at a size, measured once per size.
  int32_t gap(int32_t size) {
    std::optional<int32_t>& known = gaps_[static_cast<std::size_t>(size - smallest_font_size)];
    if (!known) {
      const int32_t height = measure(u" ", size);
      if (height < 0) return height;
      known = height;
    }
    return *known;
  }

 private:
  int32_t measure(const char16_t* text, int32_t size) {
    if (wacom_mode()) return 0;
    if (size != font_size_) {
      const int32_t code = VTDisplaySetFont(u"Arial", size, 0);
      if (code < 0) return code;
      font_size_ = size;
    }
    return VTDisplaySetTextInRect(x_, y_, 0, 1, 0, text, 1);
  }

  const std::vector<selection_field>& fields_;
  std::u16string units_;  // the text being measured, for the driver
  std::array<std::optional<int32_t>, largest_font_size - smallest_font_size + 1> gaps_;
  int32_t x_;
  int32_t y_;
  int32_t font_size_ = 0;  // set in the driver last
};

// Whether the texts from `first` to before `end` fit the room together at a size. Stops
// measuring once they have filled it: the rest cannot make them fit.
verdict group_fits(text_measure& texts, std::size_t first, std::size_t end, int32_t size, int32_t room) {
  int64_t needed = 0;
  for (std::size_t i = first; i < end; ++i) {
    const int32_t gap = i > first ? texts.gap(size) : 0;
    if (gap < 0) return no_height(gap);
    const int32_t height = texts.text(i, size);
    if (height < 0) return no_height(height);
    needed += gap + height;
    if (needed >= room) return {false, 0};
  }
  return {true, 0};
}

// The texts' heights at 12, measured in order as the groups that are asked for need them and
// kept as running sums. A text too wide at 12 is too wide for any group.
class heights_at_smallest {
 public:
  heights_at_smallest(text_measure& texts, int32_t room) : texts_(texts), room_(room) {}

  // Whether the texts from `first` to before `end` fit together at 12; code -3 when a text is
  // too wide for the display. Texts are measured only until the group has filled the room.
  verdict fits(std::size_t first, std::size_t end) {
    while (measured() < first)
      if (const int32_t code = measure_next(); code < 0) return {false, code};
    int32_t gap = 0;
    if (end - first > 1 && (gap = texts_.gap(smallest_font_size)) < 0) return no_height(gap);
    for (;;) {
      const std::size_t known = std::min(measured(), end);
      if (needed(first, known, gap) >= room_) return {false, 0};
      if (known == end) return {true, 0};
      if (const int32_t code = measure_next(); code < 0) return {false, code};
    }
  }

  // The height of a group whose texts have all been measured.
  int64_t needed(std::size_t first, std::size_t end, int32_t gap) const {
    if (end <= first) return 0;
    return sums_[end] - sums_[first] + static_cast<int64_t>(end - first - 1) * gap;
  }

  // The highest text measured so far, if any.
  std::optional<std::size_t> tallest() const { return measured() > 0 ? std::optional(tallest_) : std::nullopt; }

 private:
  std::size_t measured() const { return sums_.size() - 1; }

  int32_t measure_next() {
    const int32_t height = texts_.text(measured(), smallest_font_size);
    if (height < 0) return height == does_not_fit ? -3 : height;
    if (measured() == 0 || height > tallest_height_) tallest_ = measured(), tallest_height_ = height;
    sums_.push_back(sums_.back() + height);
    return 0;
  }

  text_measure& texts_;
  int32_t room_;
  std::vector<int64_t> sums_{0};  // [i]: the first i texts' heights together
  std::size_t tallest_ = 0;
  int32_t tallest_height_ = 0;
};

// The largest number of fields per group at which every group fits at 12 (0 when not even a
// field alone fits), or the driver's code. For each number the group of the highest text comes
// first: when it is too high, the other groups need not be looked at.
struct group_size {
  std::size_t per_group;
  int32_t code;
};

group_size choose_group_size(std::size_t count, heights_at_smallest& heights) {
  for (std::size_t per_group = count; per_group > 0; --per_group) {
    const auto group_fits_at = [&](std::size_t first) {
      return heights.fits(first, std::min(first + per_group, count));
    };
    if (const auto tallest = heights.tallest()) {
      const verdict result = group_fits_at(*tallest / per_group * per_group);
      if (result.code < 0) return {0, result.code};
      if (!result.fits) continue;
    }
    verdict result{true, 0};
    for (std::size_t first = 0; first < count && result.fits; first += per_group) {
      if ((result = group_fits_at(first)).code < 0) return {0, result.code};
    }
    if (result.fits) return {per_group, 0};
  }
  return {0, 0};
}

// The smallest of the groups' largest fitting sizes, at most 40, for groups that all fit at 12;
// or the driver's code. The highest groups at 12 go first: they are the likeliest to lower the
// size, after which the others are measured at that size only.
int32_t largest_common_size(text_measure& texts, heights_at_smallest& heights, std::size_t per_group,
                            int32_t room) {
  const std::size_t count = texts.count();
  std::vector<std::size_t> firsts((count + per_group - 1) / per_group);
  std::iota(firsts.begin(), firsts.end(), std::size_t{0});
  for (std::size_t& first : firsts) first *= per_group;
  const int32_t gap = per_group > 1 ? texts.gap(smallest_font_size) : 0;
  const auto height_at_12 = [&](std::size_t first) {
    return heights.needed(first, std::min(first + per_group, count), gap);
  };
  std::stable_sort(firsts.begin(), firsts.end(),
                   [&](std::size_t a, std::size_t b) { return height_at_12(a) > height_at_12(b); });

  int32_t best = largest_font_size;
  for (const std::size_t first : firsts) {
    if (best == smallest_font_size) break;
    const std::size_t end = std::min(first + per_group, count);
    verdict result = group_fits(texts, first, end, best, room);
    if (result.code < 0) return result.code;
    if (result.fits) continue;
    // Fits at `fitting`, not at `too_large`.
    int32_t fitting = smallest_font_size, too_large = best;
    while (too_large - fitting > 1) {
      const int32_t middle = fitting + (too_large - fitting) / 2;
      if ((result = group_fits(texts, first, end, middle, room)).code < 0) return result.code;
      (result.fits ? fitting : too_large) = middle;
    }
    best = fitting;
  }
  return best;
}

}  // namespace

int32_t defaultpad::fit_selection_font(const std::vector<selection_field>& fields) {
  const pad_bitmap* bar_image = bitmap(pad_bitmap_id(bitmap_kind::title_bar));
  const pad_bitmap* box_image = bitmap(pad_bitmap_id(bitmap_kind::empty_box));
  const int32_t bar = bar_image != nullptr ? bar_image->height() : 0;
  const int32_t box = box_image != nullptr ? box_image->width() : 0;
  const int32_t y = box / 2 + bar;
  if (display_height_ < 0) return display_height_;
  const int32_t room = display_height_ - y;
  text_measure texts(fields, 2 * box, y);
  heights_at_smallest heights(texts, room);

  // Fewer fields per group until every group fits at 12; a single field that does not is
  // beyond the dialog.
  const group_size groups = choose_group_size(fields.size(), heights);
  if (groups.code < 0) return groups.code;
  if (groups.per_group == 0) return -3;
  const int32_t size = largest_common_size(texts, heights, groups.per_group, room);
  if (size < 0) return size;
  selection_font_size_ = size;
  return 0;
}

}  // namespace websocket::applications::vtpadserver
