// The selection dialog's font search: one size for the whole dialog, the largest from 12 to 40
// at which the fields, in groups as large as every group allows, each fit below the title bar.
#include <algorithm>
#include <array>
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
// Above every size the search tries: no group has set a limit yet.
constexpr int32_t no_limit = largest_font_size + 1;
constexpr int32_t does_not_fit = -21;

// The heights that the driver gives for the field texts, each text measured at each size at
// most once. A group's text is its fields' texts with a blank line between two, and the driver
// lays out every paragraph on its own, so a group needs its texts' heights and one blank line
// per gap. Per size the heights are kept as running sums, so that any group's height is one
// subtraction: adding a group up anew for every group size tried would make the search's time
// grow with the number of fields squared.
class measured_heights {
 public:
  measured_heights(const std::vector<selection_field>& fields, int32_t x, int32_t y) : x_(x), y_(y) {
    texts_.reserve(fields.size());
    for (const selection_field& field : fields) texts_.push_back(utilities::to_utf16(field.text));
  }

  // The height that the fields from `first` on (at most `count`) need together at a size, or
  // the first negative result of the driver (-21: a word wider than the display).
  int64_t group(std::size_t first, std::size_t count, int32_t size) {
    const std::size_t end = std::min(first + count, texts_.size());
    running_sums& sums = sums_[static_cast<std::size_t>(size - smallest_font_size)];
    // Groups are asked for in order, so the sums grow by the texts of this group only; the gap
    // is measured before a group's second text, as it would be laid out.
    for (std::size_t next = sums.measured(); next < end; ++next) {
      if (next > first && !sums.gap) {
        if (const int32_t code = measure_gap(sums, size); code < 0) return code;
      }
      if (sums.failure < 0) return sums.failure;
      const int32_t height = measure(texts_[next], size);
      if (height < 0) {
        sums.failure = height;  // the same text at the same size is not asked again
        return height;
      }
      sums.heights.push_back(sums.heights.back() + height);
    }
    if (end - first > 1 && !sums.gap) {
      if (const int32_t code = measure_gap(sums, size); code < 0) return code;
    }
    const int64_t gaps = end - first > 1 ? static_cast<int64_t>(end - first - 1) * *sums.gap : 0;
    return sums.heights[end] - sums.heights[first] + gaps;
  }

 private:
  struct running_sums {
    std::vector<int64_t> heights{0};  // [i]: the first i texts' heights together
    std::optional<int32_t> gap;       // a line with nothing to show
    int32_t failure = 0;              // the driver's answer for the text after the last summed one
    std::size_t measured() const { return heights.size() - 1; }
  };

  int32_t measure_gap(running_sums& sums, int32_t size) {
    const int32_t height = measure(u" ", size);
    if (height >= 0) sums.gap = height;
    return height;
  }

  int32_t measure(const std::u16string& text, int32_t size) {
    if (wacom_mode()) return 0;
    if (size != font_size_) {
      const int32_t code = VTDisplaySetFont(u"Arial", size, 0);
      if (code < 0) return code;
      font_size_ = size;
    }
    return VTDisplaySetTextInRect(x_, y_, 0, 1, 0, text.c_str(), 1);
  }

  std::vector<std::u16string> texts_;
  std::array<running_sums, largest_font_size - smallest_font_size + 1> sums_;
  int32_t x_;
  int32_t y_;
  int32_t font_size_ = 0;  // set in the driver last
};

// Result of fitting one group: its size (below 12 when it does not fit at 12) or a library code.
struct group_fit {
  int32_t font_size;
  int32_t code;
};

// Grows the font from 12 while the group stays lower than the room and below the limit that
// earlier groups set.
group_fit fit_group(measured_heights& heights, std::size_t first, std::size_t count, int32_t room, int32_t limit) {
  for (int32_t size = smallest_font_size;; ++size) {
    const int64_t needed = heights.group(first, count, size);
    if (needed == does_not_fit || needed >= room) return {size - 1, 0};
    if (needed < 0) return {size, static_cast<int32_t>(needed)};
    if (size >= limit || size >= largest_font_size) return {size, 0};
  }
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
  measured_heights heights(fields, 2 * box, y);

  // Fewer fields per group until every group fits at 12 at least; a single field that does
  // not is beyond the dialog.
  for (std::size_t per_group = fields.size(); per_group > 0; --per_group) {
    int32_t best = no_limit;
    bool all_fit = true;
    for (std::size_t first = 0; first < fields.size(); first += per_group) {
      const group_fit fit = fit_group(heights, first, per_group, room, best);
      if (fit.code < 0) return fit.code;
      if (fit.font_size < smallest_font_size) {
        all_fit = false;
        break;
      }
      best = std::min(best, fit.font_size);
    }
    if (all_fit) {
      selection_font_size_ = best;
      return 0;
    }
  }
  return -3;
}

}  // namespace websocket::applications::vtpadserver
