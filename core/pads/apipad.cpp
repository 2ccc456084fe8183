#include "pads/apipad.hpp"

#include <algorithm>
#include <mutex>

#include "VTPadLib.h"
#include "device/wacom_support.hpp"
#include "pads/apipad_commands.hpp"
#include "pads/pad_events.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/json_interface_versioning.hpp"
#include "session/session.hpp"
#include "utilities/integer_text.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using entry = json_interface_versioning::entry;

apipad::apipad(session* owner, int32_t index, json_interface_versioning* versioning)
    : defaultpad(owner, index, versioning) {
  // The context travels as a void*, so it is converted to the pad base here; the stored address is
  // then that of the pad subobject, not of the apipad.
  pad* self = this;
  // In Wacom mode the support object keeps the callback in place of the driver library, so only
  // one of the two ever holds it for this pad.
  if (wacom_support* wacom = wacom_bridge_instance())
    wacom->set_event_callback(pad_event_callback, self);
  else
    VTControlSetCallback(pad_event_callback, self);
  writing_to_client_allowed = true;
}

apipad::~apipad() {
  // The try block keeps any exception from leaving the destructor, which is implicitly noexcept
  // and would end the program.
  try {
    detach_and_close(L"DeviceClose() failed in apipad destructor");
  } catch (...) {
    // A destructor finishes whatever a trace does.
  }
}

void apipad::handle_request(const tptree& request) {
  const tstring& type = utilities::text_at(request, TOKEN_TYPE);
  // Only a REQUEST is handled; any other type is traced and dropped without a reply.
  if (type != TOKEN_TYPE_REQUEST) {
    utilities::trace_formed_by([&] {
      return L"WARNING: sender - client, recipient - apipad, unexpected token type, type: " + type + trace_label_;
    });
    return;
  }
  const tstring& cmd = utilities::text_at(request, TOKEN_CMD);
  // The catalogue is searched before the unsupported list, and only a text found in neither
  // reaches not_an_api_command.
  if (const api_commands::command* command = api_commands::find(cmd)) {
    run_command(*command, cmd, request);
  } else if (api_commands::unsupported(cmd)) {
    tptree reply;
    // The unsupported tokens get -25 at every interface version, without a version check.
    api_mode_response(reply, cmd, -25);
  } else {
    not_an_api_command(cmd, request);
  }
}

void apipad::run_command(const api_commands::command& command, const tstring& cmd, const tptree& request) {
  tptree reply;
  // A catalogue command whose gate is above the session's interface version is refused with -25.
  if (versioning_->below(command.gate)) {
    utilities::trace_formed_by([&] {
      return L"WARNING: sender - client, recipient - apipad, cmd type is not supported by current interface "
             L"version, cmd: " +
             cmd + trace_label_;
    });
    // The display resolution is answered as a double, so its refusal goes through the double
    // overload, where the negative whole part -25 is written as the code with its description.
    if (cmd == TOKEN_CMD_API_DISPLAY_GET_RESOLUTION)
      api_mode_response(reply, cmd, -25.0);
    else
      api_mode_response(reply, cmd, -25);
    return;
  }
  // Every row sets exactly one of call and reply: the driver code from call is answered here, and
  // a reply member sends its own answer.
  if (command.call != nullptr) {
    const int32_t code = command.call(request, reply);
    api_mode_response(reply, cmd, code);
  } else {
    (this->*(command.reply))(request);
  }
}

void apipad::not_an_api_command(const tstring& cmd, const tptree& request) {
  if (versioning_->below(entry::v3_1_0_0)) {
    utilities::trace_formed_by([&] {
      return L"WARNING: sender - client, recipient - apipad, unexpected cmd type for a REQUEST!!!, cmd: " + cmd +
             trace_label_;
    });
    tptree reply;
    api_mode_response(reply, cmd, -25);
    return;
  }
  utilities::trace_formed_by([&] {
    return L"WARNING: sender - client, recipient - apipad, unexpected cmd type of a REQUEST for api pad, cmd: " + cmd +
           L", forward to default pad!!!" + trace_label_;
  });
  // The default pad handles the request in full, reply included.
  defaultpad::handle_request(request);
}

bool apipad::default_pad_hot_spot(int32_t id) const {
  // Ids the driver hands out are never negative; -1 only marks a button not drawn.
  if (id < 0) return false;
  return id == ok_hot_spot_ || id == cancel_hot_spot_ || id == retry_hot_spot_ || id == selection_confirm_hot_spot_ ||
         id == selection_cancel_hot_spot_ ||
         std::any_of(checkboxes_.begin(), checkboxes_.end(),
                     [id](const selection_checkbox& box) { return box.hot_spot_id == id; });
}

void apipad::sensor_hot_spot_pressed(int32_t id) {
  if (versioning_->below(entry::v3_1_0_0)) {
    hot_spot_pressed_event(id);
    return;
  }
  // The request thread may be drawing a default screen: its ids hold still while we decide.
  std::lock_guard lock(screen_mutex_);
  // An id that no default button or check box holds belongs to the page.
  if (!default_pad_hot_spot(id)) {
    hot_spot_pressed_event(id);
    return;
  }
  utilities::trace(L"WARNING: sender - api pad, recipient - client, sensor_hot_spot_pressed(), the id of default pad:",
                   id, L", forward to default pad!!!", trace_label_);
  // The lock is still held here, so the default pad handles the press while the drawn ids cannot
  // change.
  defaultpad::sensor_hot_spot_pressed(id);
}

void apipad::hot_spot_pressed_event(int32_t id) {
  tptree message;
  utilities::put_text(message, TOKEN_TYPE, TOKEN_TYPE_SEND);
  utilities::put_text(message, TOKEN_CMD, TOKEN_CMD_API_SENSOR_HOT_SPOT_PRESSED);
  // The id is sent as decimal text.
  utilities::put_text(message, TOKEN_PARAM_HOTSPOT_ID, utilities::to_tstring(id));
  send_event(message);
}

}  // namespace websocket::applications::vtpadserver
