// One page of the selection dialog: title bar with cancel and OK, then as many fields as the
// display holds, each a text with its check box beside it and a hot spot over both.
#include <algorithm>
#include <iterator>

#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "pads/defaultpad.hpp"
#include "pads/defaultpad_layout.hpp"
#include "protocol/trace.hpp"
#include "utilities/iequals.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr int32_t missing_image = -19;

bool is_true(const tstring& flag) { return utilities::iequals(flag, L"TRUE"); }

}  // namespace

int32_t defaultpad::show_selection_page(std::vector<selection_field>& fields) {
  if (pad_group(pad_type_) == 0) {
    utilities::trace(L"WARNING: pad type is UNKNOWN", trace_label_);
    return -25;
  }
  if (selection_font_size_ < smallest_font_size) return -3;
  int32_t code = clear_sign_area();
  if (code < 0) return code;

  const bool wacom = wacom_mode();
  if (wacom || VTDeviceGetConnectionType(index_) == 1) display_target_ = selection_target_ = 1;
  // A failed choice of memory keeps the one known before, so that the next screen asks again
  // instead of drawing into an error code.
  if (display_target_ == -1) {
    if ((code = wacom ? 0 : VTDisplaySetTarget(-1)) < 0) return code;
    display_target_ = code;
  }
  if ((code = wacom ? 0 : VTDisplaySetTarget(selection_target_)) < 0) return code;
  selection_target_ = code;

  int32_t bar = 0;
  if ((code = draw_selection_title_bar(bar)) < 0) return code;
  if (selection_target_ != 1) {
    if ((code = display_set_target(1)) < 0) return code;
    if ((code = display_set_image_from_store(selection_target_)) < 0) return code;
  }
  std::size_t page_end = fields.size();
  code = draw_selection_fields(fields, bar, page_end);
  // Moved, not copied: they are most of a long dialog's memory.
  if (page_end < fields.size()) {
    const auto rest = fields.begin() + static_cast<std::ptrdiff_t>(page_end);
    pending_fields_.insert(pending_fields_.end(), std::make_move_iterator(rest), std::make_move_iterator(fields.end()));
    fields.erase(rest, fields.end());
  }
  if (code < 0) return code;
  if ((code = display_set_target(0)) < 0) return code;
  return display_set_image_from_store(1);
}

int32_t defaultpad::draw_selection_title_bar(int32_t& bar_height) {
  const int32_t title = pad_bitmap_id(bitmap_kind::title_bar);
  const pad_bitmap* title_image = bitmap(title);
  if (title_image == nullptr) return missing_image;
  int32_t code = draw_pad_bitmap(title, 0, 0);
  if (code < 0) return code;
  bar_height = title_image->height();

  if (display_width_ < 0) return display_width_;
  const int32_t cancel = pad_bitmap_id(bitmap_kind::cancel);
  const int32_t ok = pad_bitmap_id(bitmap_kind::ok);
  const pad_bitmap* cancel_image = bitmap(cancel);
  if (cancel_image == nullptr) return missing_image;
  // Cancel in the left third, OK in the right one; no retry here.
  const title_bar_buttons buttons = place_title_bar_buttons(display_width_, bar_height, *cancel_image);
  if ((code = add_button_hot_spot(cancel, round_half_up(buttons.left(0)), buttons.y, selection_cancel_hot_spot_)) < 0)
    return code;
  if (bitmap(ok) == nullptr) return missing_image;
  return add_button_hot_spot(ok, round_half_up(buttons.left(2)), buttons.y, selection_confirm_hot_spot_);
}

int32_t defaultpad::draw_selection_fields(const std::vector<selection_field>& fields, int32_t bar_height,
                                          std::size_t& page_end) {
  const bool wacom = wacom_mode();
  if (display_height_ < 0) return display_height_;
  const pad_bitmap* empty_image = bitmap(pad_bitmap_id(bitmap_kind::empty_box));
  if (empty_image == nullptr) return missing_image;
  const int32_t half = empty_image->width() / 2;
  int32_t y = bar_height + half;

  int32_t code = wacom ? 0 : VTDisplayEraseRect(0, bar_height, 0, 0);
  if (code < 0) return code;
  if ((code = wacom ? 0 : VTDisplaySetFont(u"Arial", selection_font_size_, 0)) < 0) return code;

  std::u16string text;  // the field's text for the driver
  for (auto field = fields.begin(); field != fields.end(); ++field) {
    utilities::assign_utf16(text, field->text);
    // Measured before it is drawn: a field that would run past the bottom edge goes to the next
    // page whole, and nothing of it may stay on this one.
    const int32_t needed = wacom ? 0 : VTDisplaySetTextInRect(4 * half, y, 0, 1, 0, text.c_str(), 1);
    if (needed < 0) return needed;
    // 64 bits: a text height near the limit must not wrap the comparison.
    if (int64_t{y} + needed > display_height_) {
      page_end = static_cast<std::size_t>(field - fields.begin());
      break;
    }
    const int32_t text_height = wacom ? 0 : VTDisplaySetTextInRect(4 * half, y, 0, 0, 0, text.c_str(), 1);
    if (text_height < 0) return text_height;
    const bool checked = is_true(field->checked);
    const int32_t box = pad_bitmap_id(checked ? bitmap_kind::checked_box : bitmap_kind::empty_box);
    const pad_bitmap* box_image = bitmap(box);
    if (box_image == nullptr) return missing_image;
    const int32_t box_y = selection_font_size_ / 2 - box_image->width() / 2 + y;
    if ((code = draw_pad_bitmap(box, half, box_y)) < 0) return code;
    const int32_t hot_spot =
        wacom ? 0 : VTSensorAddHotSpot(0, std::min(y, box_y), 0, std::max(text_height, box_image->height()));
    if (hot_spot < 0) return hot_spot;
    checkboxes_.push_back({field->id, hot_spot, checked ? 1 : 0, is_true(field->required) ? 1 : 0, half, box_y});
    y += selection_font_size_ + text_height;
  }
  return code;
}

}  // namespace websocket::applications::vtpadserver
