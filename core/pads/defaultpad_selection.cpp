// The selection dialog's request: the field list is checked, one font size is found for the
// whole dialog, and its first page is drawn.
#include <algorithm>
#include <set>

#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "pads/defaultpad.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "session/json_interface_versioning.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr int32_t smallest_font_size = 12;
constexpr int32_t largest_font_size = 40;
// Above every size the search tries: no group has set a limit yet.
constexpr int32_t no_limit = largest_font_size + 1;
constexpr int32_t does_not_fit = -21;

bool has_duplicate_ids(const std::vector<selection_field>& fields) {
  std::set<tstring> ids;
  for (const selection_field& field : fields)
    if (!ids.insert(field.id).second) return true;
  return false;
}

// The texts of one group, as the page would stack them: a blank line between two fields.
tstring joined_texts(const std::vector<selection_field>& fields, std::size_t first, std::size_t count) {
  tstring text;
  for (std::size_t i = first; i < first + count && i < fields.size(); ++i) {
    if (i != first) text += L"\n\n";
    text += fields[i].text;
  }
  return text;
}

// Result of fitting one group: its size (below 12 when it does not fit at 12) or a library code.
struct group_fit {
  int32_t font_size;
  int32_t code;
};

// Grows the font from 12 while the group's text stays lower than the room and below the
// limit that earlier groups set.
group_fit fit_group(const std::u16string& text, int32_t x, int32_t y, int32_t room, int32_t limit) {
  const std::u16string font = u"Arial";
  int32_t size = smallest_font_size;
  for (;;) {
    int32_t result = wacom_mode() ? 0 : VTDisplaySetFont(font.c_str(), size, 0);
    if (result >= 0) result = wacom_mode() ? 0 : VTDisplaySetTextInRect(x, y, 0, 1, 0, text.c_str(), 1);
    if (result == does_not_fit || result >= room) return {size - 1, 0};
    if (result < 0) return {size, result};
    if (size >= limit || size >= largest_font_size) return {size, 0};
    ++size;
  }
}

}  // namespace

void defaultpad::selection_dialog(const std::vector<selection_field>& fields) {
  using tokens::TOKEN_CMD_SELECTION_DIALOG;
  pending_fields_.clear();
  if (versioning_->below(json_interface_versioning::entry::v1_4_0_0)) {
    respond(TOKEN_CMD_SELECTION_DIALOG, -25);
    return;
  }
  if (pad_group(pad_type_) == 0) {
    utilities::trace(L"WARNING: pad type is UNKNOWN" + trace_label_);
    respond(TOKEN_CMD_SELECTION_DIALOG, -25);
    return;
  }
  if (has_duplicate_ids(fields)) {
    respond(TOKEN_CMD_SELECTION_DIALOG, -3);
    return;
  }
  if (!fields.empty()) {
    const int32_t code = fit_selection_font(fields);
    if (code < 0) {
      respond(TOKEN_CMD_SELECTION_DIALOG, code);
      return;
    }
  }
  respond(TOKEN_CMD_SELECTION_DIALOG, show_selection_page(fields));
}

int32_t defaultpad::fit_selection_font(const std::vector<selection_field>& fields) {
  const pad_bitmap* bar_image = bitmap(pad_bitmap_id(bitmap_kind::title_bar));
  const pad_bitmap* box_image = bitmap(pad_bitmap_id(bitmap_kind::empty_box));
  const int32_t bar = bar_image != nullptr ? bar_image->height() : 0;
  const int32_t box = box_image != nullptr ? box_image->width() : 0;
  const int32_t x = 2 * box;
  const int32_t y = box / 2 + bar;
  if (display_height_ < 0) return display_height_;
  const int32_t room = display_height_ - y;

  // Fewer fields per group until every group fits at 12 at least; a single field that does
  // not is beyond the dialog.
  for (std::size_t per_group = fields.size(); per_group > 0; --per_group) {
    int32_t best = no_limit;
    bool all_fit = true;
    for (std::size_t first = 0; first < fields.size(); first += per_group) {
      const auto text = utilities::to_utf16(joined_texts(fields, first, per_group));
      const group_fit fit = fit_group(text, x, y, room, best);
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
