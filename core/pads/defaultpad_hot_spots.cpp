// Which of the default pad's hot spots was pressed, matched in a fixed order.
#include <algorithm>

#include "pads/defaultpad.hpp"
#include "pads/pad_events.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/json_interface_versioning.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;

void defaultpad::sensor_hot_spot_pressed(int32_t id) {
  // The lock covers the matching and the handler it calls. It is recursive, so a handler that
  // locks again, as clear_sign_area does, does not deadlock.
  std::lock_guard lock(screen_mutex_);
  // The signing buttons are tested first. An id that matches no button or box is ignored, and
  // unset ids hold -1.
  if (id == ok_hot_spot_) {
    signing_button_pressed(TOKEN_CMD_SIGNATURE_CONFIRM);
  } else if (id == retry_hot_spot_) {
    signing_button_pressed(TOKEN_CMD_SIGNATURE_RETRY);
  } else if (id == cancel_hot_spot_) {
    signing_button_pressed(TOKEN_CMD_SIGNATURE_CANCEL);
  } else if (id == selection_confirm_hot_spot_ || id == selection_cancel_hot_spot_ ||
             std::any_of(checkboxes_.begin(), checkboxes_.end(),
                         [id](const selection_checkbox& box) { return box.hot_spot_id == id; })) {
    selection_hot_spot_pressed(id);
  }
}

void defaultpad::signing_button_pressed(const wchar_t* event_cmd) {
  if (versioning_->below(json_interface_versioning::entry::v1_0_0_0)) {
    utilities::trace(L"WARNING: Event ", event_cmd, L" is not supported", trace_label_);
    return;
  }
  tptree message;
  utilities::put_text(message, TOKEN_TYPE, TOKEN_TYPE_SEND);
  utilities::put_text(message, TOKEN_CMD, event_cmd);
  send_event(message);
}

}  // namespace websocket::applications::vtpadserver
