#include "pads/pad.hpp"

#include <cmath>
#include <exception>

#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"
#include "pads/pad_events.hpp"
#include "protocol/dataframe.hpp"
#include "protocol/json.hpp"
#include "protocol/json_builder.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/json_interface_versioning.hpp"
#include "session/pad_event_gate.hpp"
#include "session/session.hpp"
#include "utilities/error_description.hpp"
#include "utilities/integer_text.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using entry = json_interface_versioning::entry;

pad::pad(session* owner, int32_t index, json_interface_versioning* versioning)
    : session_(owner), index_(index), versioning_(versioning) {
  trace_label_ = L"\t\t" + utilities::to_tstring(reinterpret_cast<uintptr_t>(owner)) + L" - " +
                 utilities::to_tstring(reinterpret_cast<uintptr_t>(this));
  if (!wacom_mode()) VTControlSetAppName(u"VTPadServer");
}

pad::~pad() {
  try {
    detach_and_close(L"DeviceClose() failed in pad destructor");
  } catch (...) {
    // A destructor finishes whatever a trace does.
  }
}

void pad::detach_and_close(const wchar_t* failure_trace) {
  stop_events();
  writing_to_client_allowed = false;
  if (wacom_support* wacom = wacom_bridge_instance())
    wacom->set_event_callback(nullptr, nullptr);
  else
    VTControlSetCallback(nullptr, nullptr);
  int32_t result = 0;
  if (wacom_support* wacom = wacom_bridge_instance()) {
    result = wacom->close();
    if (result > 0) result = -25;
    release_wacom_support();
  } else {
    result = VTDeviceClose(index_);
  }
  if (result < 0) utilities::trace(failure_trace, trace_label_);
}

void pad::start_events() { set_event_target(this); }

void pad::stop_events() {
  pad_event_gate::closed_scope no_events(this);
  if (event_target() == this) set_event_target(nullptr);
}

void pad::request_not_supported(const tstring& cmd) {
  tstring description;
  utilities::get_error_description(-25, description);
  // Written straight to the wire's bytes: the command is echoed, and a page may send one of
  // many MiB, which a tree and a wide text would each hold again at four bytes a character.
  utilities::json_builder response;
  response.text(TOKEN_TYPE, TOKEN_TYPE_RESPONSE)
      .text(TOKEN_CMD_ORIGIN, cmd)
      .text(TOKEN_PARAM_RETURN_CODE, L"-25")
      .text(TOKEN_PARAM_ERROR_DESCRIPTION, description);
  dataframe frame;
  response.finish(frame);
  session_->send_frame(frame);
}

void pad::send_event(const tptree& message) {
  dataframe frame;
  utilities::append_json(message, frame);
  send_event_frame(frame);
}

void pad::send_event(utilities::json_builder& message) {
  dataframe frame;
  message.finish(frame);
  send_event_frame(frame);
}

void pad::send_event_frame(const dataframe& frame) {
  if (writing_to_client_allowed) {
    session_->send_frame(frame);
  } else {
    utilities::trace(L"WARNING: Writing to the client is not allowed", trace_label_);
  }
}

void pad::signature_point_event(int32_t x, int32_t y, int32_t pressure) {
  if (versioning_->below(entry::v1_0_0_0)) {
    utilities::trace(L"WARNING: Event TOKEN_CMD_SIGNATURE_POINT is not supported", trace_label_);
    return;
  }
  if (!versioning_->below(entry::v1_0_2_4)) {
    // Wraps as the 32-bit product would, without overflowing.
    x = static_cast<int32_t>(static_cast<int64_t>(x) * 3);
    y = static_cast<int32_t>(static_cast<int64_t>(y) * 3);
  }
  if (wacom_support* wacom = wacom_bridge_instance()) {
    x = static_cast<int32_t>(std::trunc(static_cast<float>(x) * wacom->x_factor()));
    y = static_cast<int32_t>(std::trunc(static_cast<float>(y) * wacom->y_factor()));
  } else {
    x = VTSignatureScaleToDisplay(x);
    y = VTSignatureScaleToDisplay(y);
  }
  if (pressure > 0) pressure = 1;
  // Hundreds of these a second while someone signs.
  utilities::json_builder message;
  message.text(TOKEN_TYPE, TOKEN_TYPE_SEND)
      .text(TOKEN_CMD, TOKEN_CMD_SIGNATURE_POINT)
      .begin_object(TOKEN_PARAM_POINT)
      .text(L"x", utilities::to_tstring(x))
      .text(L"y", utilities::to_tstring(y))
      .text(L"p", utilities::to_tstring(pressure))
      .end_object();
  send_event(message);
}

void pad::scroll_pos_changed_event(int32_t x, int32_t y) {
  if (versioning_->below(entry::v1_5_0_0)) {
    utilities::trace(L"WARNING: Event TOKEN_CMD_API_DISPLAY_SCROLL_POS_CHANGED is not supported", trace_label_);
    return;
  }
  tptree message;
  utilities::put_text(message, TOKEN_TYPE, TOKEN_TYPE_SEND);
  utilities::put_text(message, TOKEN_CMD, TOKEN_CMD_API_DISPLAY_SCROLL_POS_CHANGED);
  utilities::put_text(message, TOKEN_PARAM_X_POS, utilities::to_tstring(x));
  utilities::put_text(message, TOKEN_PARAM_Y_POS, utilities::to_tstring(y));
  send_event(message);
}

void pad::disconnect_event(int32_t value) {
  if (versioning_->below(entry::v1_0_0_0)) {
    utilities::trace(L"WARNING: Event TOKEN_CMD_DISCONNECT is not supported", trace_label_);
    return;
  }
  if (value != index_) {
    utilities::trace(L"WARNING: pad disconnected event, index:", value, L" , pad::index_:", index_);
    return;
  }
  utilities::trace(L"Pad has been disconnected, index: ", value);
  tptree message;
  utilities::put_text(message, TOKEN_TYPE, TOKEN_TYPE_SEND);
  utilities::put_text(message, TOKEN_CMD, TOKEN_CMD_DISCONNECT);
  utilities::put_text(message, TOKEN_PARAM_PAD_INDEX, utilities::to_tstring(value));
  // A Wacom tablet lets events through only while it captures; its pull is reported to the
  // page that holds it whether or not a capture runs, or the pad would stay claimed though gone.
  if (!writing_to_client_allowed && !wacom_mode()) {
    utilities::trace(L"WARNING: Writing to the client is not allowed", trace_label_);
    return;
  }
  dataframe frame;
  utilities::append_json(message, frame);
  session* owner = session_;
  const int32_t index = index_;
  // The pad goes (or its removal is left to the running request) before the page hears of it,
  // so that a request the page sends on the event never reaches the pad that has gone.
  owner->destroy_pads(index);  // deletes this pad: nothing of it is touched from here on
  owner->send_frame(frame);
}

}  // namespace websocket::applications::vtpadserver
