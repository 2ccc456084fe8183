// The selection dialog's buttons and check boxes pressed on the pad: the next page, the
// confirmation, the cancellation and each change of a tick, as events for the page.
#include <algorithm>
#include <iterator>
#include <utility>

#include "pads/defaultpad.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/json_interface_versioning.hpp"
#include "utilities/error_description.hpp"
#include "utilities/integer_text.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;

namespace {

constexpr int32_t mandatory_field_unticked = -400;

tptree event_message(const wchar_t* event_cmd) {
  tptree message;
  utilities::put_text(message, TOKEN_TYPE, TOKEN_TYPE_SEND);
  utilities::put_text(message, TOKEN_CMD, event_cmd);
  return message;
}

}  // namespace

void defaultpad::selection_hot_spot_pressed(int32_t id) {
  std::lock_guard lock(screen_mutex_);
  if (id == selection_confirm_hot_spot_) {
    selection_confirm_pressed();
  } else if (id == selection_cancel_hot_spot_) {
    tptree message = event_message(TOKEN_CMD_SELECTION_CANCEL);
    send_selection_event(message);
  } else {
    const auto box = std::find_if(checkboxes_.begin(), checkboxes_.end(),
                                  [id](const selection_checkbox& entry) { return entry.hot_spot_id == id; });
    if (box != checkboxes_.end()) selection_checkbox_pressed(*box);
  }
}

void defaultpad::selection_confirm_pressed() {
  int32_t code = 0;
  if (std::any_of(checkboxes_.begin(), checkboxes_.end(),
                  [](const selection_checkbox& box) { return box.required != 0 && box.checked == 0; })) {
    code = mandatory_field_unticked;
  } else if (!pending_fields_.empty()) {
    // The page puts the fields that do not fit back into pending_fields_: it must not read
    // from the list it appends to.
    std::vector<selection_field> next_page = std::exchange(pending_fields_, {});
    code = show_selection_page(next_page);
    if (code == 0) return;
    // A page that could not be shown is still owed to the signer: the next OK tries it again
    // rather than confirming fields that were never on the display. The fields it moved on to
    // the next page come back behind it.
    next_page.insert(next_page.end(), std::make_move_iterator(pending_fields_.begin()),
                     std::make_move_iterator(pending_fields_.end()));
    pending_fields_ = std::move(next_page);
  } else {
    tptree message = event_message(TOKEN_CMD_SELECTION_CONFIRM);
    send_selection_event(message);
    return;
  }
  tptree message = event_message(TOKEN_CMD_ERROR);
  utilities::put_text(message, TOKEN_PARAM_ERROR_CONTEXT, TOKEN_CMD_SELECTION_DIALOG);
  utilities::put_text(message, TOKEN_PARAM_RETURN_CODE, utilities::to_tstring(code));
  tstring description;
  utilities::get_error_description(code, description);
  utilities::put_text(message, TOKEN_PARAM_ERROR_DESCRIPTION, description);
  send_selection_event(message);
}

void defaultpad::selection_checkbox_pressed(selection_checkbox& box) {
  const int32_t image = pad_bitmap_id(box.checked != 0 ? bitmap_kind::empty_box : bitmap_kind::checked_box);
  if (image == 0 || bitmap(image) == nullptr) {
    utilities::trace(L"ERROR: Could not load ressource for check box", trace_label_);
    return;
  }
  if (draw_pad_bitmap(image, box.x, box.y) < 0) {
    utilities::trace(L"ERROR: Could not set check box image", trace_label_);
    return;
  }
  box.checked = box.checked != 0 ? 0 : 1;
  tptree message = event_message(TOKEN_CMD_SELECTION_CHANGE);
  utilities::put_text(message, TOKEN_PARAM_FIELD_ID, box.field_id);
  utilities::put_text(message, TOKEN_PARAM_FIELD_CHECKED, box.checked != 0 ? L"TRUE" : L"FALSE");
  send_selection_event(message);
}

void defaultpad::send_selection_event(tptree& message) {
  if (versioning_->below(json_interface_versioning::entry::v1_4_0_0)) {
    utilities::trace(L"WARNING: Event ", utilities::text_at(message, TOKEN_CMD), L" is not supported", trace_label_);
    return;
  }
  send_event(message);
}

}  // namespace websocket::applications::vtpadserver
