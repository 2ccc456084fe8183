#include "protocol/json.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/session.hpp"
#include "utilities/error_description.hpp"
#include "utilities/integer_text.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;

void session::send_tree(const tptree& tree) {
  dataframe frame;
  utilities::append_json(tree, frame);
  send_frame(frame);
}

void session::send_message(utilities::json_builder& message) {
  dataframe frame;
  message.finish(frame);
  send_frame(frame);
}

void session::send_standard_response(const tstring& cmd, int32_t code) {
  tstring description;
  // When get_error_description has no text, the description stays empty and the field is still
  // sent.
  utilities::get_error_description(code, description);
  utilities::json_builder response;
  response.text(TOKEN_TYPE, TOKEN_TYPE_RESPONSE)
      .text(TOKEN_CMD_ORIGIN, cmd)
      .text(TOKEN_PARAM_RETURN_CODE, utilities::to_tstring(code))
      .text(TOKEN_PARAM_ERROR_DESCRIPTION, description);
  send_message(response);
}

void session::no_pad_response(const tstring& cmd) { send_standard_response(cmd, -5); }

void session::not_supported_response(const tstring& cmd) {
  // The warning text is built only if the lambda is called, so a session that does not trace pays
  // nothing for it.
  utilities::trace_formed_by([&] {
    return L"WARNING: sender - client, recipient - session, request notsupported, cmd: " + cmd + trace_label_;
  });
  send_standard_response(cmd, -25);
}

void session::device_in_use_response(const tstring& cmd) {
  utilities::trace_formed_by([&] {
    return L"WARNING: sender - client, recipient - session, wrong session pointer, cmd: " + cmd + trace_label_;
  });
  send_standard_response(cmd, -6);
}

void session::incorrect_command_event(const dataframe& /*frame*/, const tstring& what) {
  if (versioning_.below(json_interface_versioning::v3_1_0_0)) {
    utilities::trace(L"WARNING: Event TOKEN_CMD_INCORRECT_COMMAND is not supported", trace_label_);
    return;
  }
  tptree event;
  utilities::put_text(event, TOKEN_TYPE, TOKEN_TYPE_SEND);
  utilities::put_text(event, TOKEN_CMD, TOKEN_CMD_INCORRECT_COMMAND);
  utilities::put_text(event, TOKEN_PARAM_EXCEPTION_CAUSE, what);
  send_tree(event);
}

}  // namespace websocket::applications::vtpadserver
