// The default pad's request handler: its table of commands with their interface gates, and
// the parameters each command reads.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pads/defaultpad.hpp"
#include "protocol/dataframe.hpp"
#include "protocol/json.hpp"
#include "protocol/json_builder.hpp"
#include "protocol/return_code.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/json_interface_versioning.hpp"
#include "session/session.hpp"
#include "utilities/get_t.hpp"
#include "utilities/iequals.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/number_parsers.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using entry = json_interface_versioning::entry;

namespace {

// This is the fallback for absent subtrees. It must outlive every call because get_t_in_place
// returns a reference to it, and a loop over it runs zero times.
const tptree no_subtree;

std::vector<selection_field> read_selection_fields(const tptree& request) {
  const tptree& list = utilities::get_t_in_place(request, TOKEN_PARAM_FIELD_LIST, no_subtree);
  std::vector<selection_field> fields;
  // Space is reserved for every entry, though entries with an empty id or text are skipped.
  fields.reserve(list.size());
  for (const auto& [key, element] : list) {
    const std::wstring_view id = utilities::get_t_view(element, TOKEN_PARAM_FIELD_ID, L"");
    const std::wstring_view text = utilities::get_t_view(element, TOKEN_PARAM_FIELD_TEXT, L"");
    // Checked and required read as "FALSE" when absent, and the text is stored as UTF-8.
    const std::wstring_view checked = utilities::get_t_view(element, TOKEN_PARAM_FIELD_CHECKED, L"FALSE");
    const std::wstring_view required = utilities::get_t_view(element, TOKEN_PARAM_FIELD_REQUIRED, L"FALSE");
    if (!id.empty() && !text.empty())
      fields.push_back({tstring(id), utilities::to_utf8(text), tstring(checked), tstring(required)});
  }
  return fields;
}

// A percentage of the text area, as a fraction held to 0 to 1.
double fraction(const tstring& percent) {
  // Text that does not parse counts as 0. "25" gives 0.25, and "150" is held to 1.0.
  return std::clamp(utilities::parse_double(percent, 0.0) * 0.01, 0.0, 1.0);
}

int32_t font_style(const tptree& styles) {
  int32_t style = 0;
  for (const auto& [key, element] : styles) {
    // Each child's data is one style name, compared case-sensitively; other names add no flag.
    const tstring& name = element.data();
    // Flags: a style named twice stays the one style.
    if (name == L"BOLD") style |= 1;
    if (name == L"UNDERLINE") style |= 2;
    if (name == L"ITALIC") style |= 4;
  }
  return style;
}

}  // namespace

tptree defaultpad::response_for(const tstring& cmd) {
  tptree response;
  utilities::put_text(response, TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  utilities::put_text(response, TOKEN_CMD_ORIGIN, cmd);
  return response;
}

void defaultpad::respond(const tstring& cmd, int32_t code) {
  tptree response = response_for(cmd);
  respond(response, code);
}

// put_return_code adds the code, with its description when the code is negative, and the reply
// goes out as one frame.
void defaultpad::respond(tptree& response, int32_t code) {
  utilities::put_return_code(response, code);
  dataframe frame;
  utilities::append_json(response, frame);
  session_->send_frame(frame);
}

void defaultpad::respond_with_bytes(const tstring& cmd, const wchar_t* key, std::vector<uint8_t> bytes, int32_t code,
                                    bytes_place place) {
  utilities::json_builder response;
  // A negative code leaves the byte key out entirely. With bytes_place::first the base64 comes
  // before the type.
  if (code >= 0 && place == bytes_place::first) response.base64(key, bytes);
  response.text(TOKEN_TYPE, TOKEN_TYPE_RESPONSE).text(TOKEN_CMD_ORIGIN, cmd);
  if (code >= 0 && place == bytes_place::after_origin) response.base64(key, bytes);
  // The file is in the reply: no need to hold it twice while the reply is sent.
  std::vector<uint8_t>().swap(bytes);
  utilities::put_return_code(response, code);
  dataframe frame;
  response.finish(frame);
  session_->send_frame(frame);
}

bool defaultpad::read_text_layout(const tptree& request, signature_start_params& params) {
  const tptree& layout = utilities::get_t_in_place(request, TOKEN_PARAM_TEXT_LAYOUT, no_subtree);
  // A missing layout or layout id gives -1.
  params.layout_id = utilities::parse_long(utilities::get_t(layout, TOKEN_PARAM_LAYOUT_ID, L"-1"));
  const char group = pad_group(pad_type_);
  for (const auto& [key, element] : utilities::get_t_in_place(layout, TOKEN_PARAM_TEXT_BLOCKS, no_subtree)) {
    text_block block;
    block.max_font_size = 40;
    block.text = utilities::get_t_view(element, TOKEN_PARAM_TEXT, L"");
    block.width = fraction(utilities::get_t(element, TOKEN_PARAM_WIDTH, L"0"));
    block.height = fraction(utilities::get_t(element, TOKEN_PARAM_HEIGHT, L"0"));
    block.font_name = utilities::get_t_view(element, TOKEN_PARAM_FONT_NAME, L"Arial");
    block.font_style = font_style(utilities::get_t_in_place(element, TOKEN_PARAM_FONT_STYLE, no_subtree));
    // The group check sits inside the loop. A layout with no text blocks passes even on a pad in
    // no group, but any block gets the not-supported answer.
    if (group == 0) {
      request_not_supported(TOKEN_CMD_SIGNATURE_START);
      return false;
    }
    // A value that does not parse becomes NaN, and it is rejected below together with infinities;
    // an absent key reads as 100 percent.
    const double percent = utilities::parse_double(utilities::get_t(element, TOKEN_PARAM_MAX_FONT_SIZE, L"100"),
                                                   std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(percent)) {
      utilities::trace(L"WARNING: TOKEN_PARAM_MAX_FONT_SIZE is no number", trace_label_);
      respond(TOKEN_CMD_SIGNATURE_START, -3);
      return false;
    }
    // The percentage scales the group's full size. 75 gives 30 on groups B to E and 15 on A, and
    // 33 on A gives 6.6 + 0.5, floored to 7.
    const double size = std::floor(percent * 0.01 * (group == 'A' ? 20 : 40) + 0.5);
    block.max_font_size = static_cast<int32_t>(std::clamp(size, -2147483648.0, 2147483647.0));
    block.font_size_id = utilities::parse_long(utilities::get_t(element, TOKEN_PARAM_FONT_SIZE_ID, L"-1"));
    block.constant = utilities::iequals(utilities::get_t(element, TOKEN_PARAM_CONSTANT, L"FALSE"), L"TRUE");
    // A block is parsed in full and then dropped when its width or height fraction is 0.
    if (block.width > 0 && block.height > 0) params.text_blocks.push_back(std::move(block));
  }
  return true;
}

void defaultpad::handle_request(const tptree& request) {
  const tstring& type = utilities::text_at(request, TOKEN_TYPE);
  // A message that is not a request is only traced and gets no answer.
  if (type != TOKEN_TYPE_REQUEST) {
    utilities::trace_formed_by([&] {
      return L"WARNING: sender - client, recipient - defailtpad, unexpected token type, type: " + type + trace_label_;
    });
    return;
  }
  const tstring& cmd = utilities::text_at(request, TOKEN_CMD);
  // The lock is held for the whole command, so hot-spot events wait until the screen it draws is
  // complete.
  std::lock_guard lock(screen_mutex_);
  // Each command has its gate: below it the pad answers -25 and does nothing else.
  const auto open = [&](entry gate) {
    if (!versioning_->below(gate)) return true;
    request_not_supported(cmd);
    return false;
  };
  if (cmd == TOKEN_CMD_SIGNATURE_SIGN_DATA) {
    if (open(entry::v1_0_0_0)) signature_sign_data();
  } else if (cmd == TOKEN_CMD_SIGNATURE_IMAGE) {
    if (open(entry::v1_0_0_0))
      signature_image(utilities::get_t(request, TOKEN_PARAM_FILE_TYPE, L"1"),
                      utilities::get_t(request, TOKEN_PARAM_PEN_WIDTH, L"0"));
  } else if (cmd == TOKEN_CMD_SIGNING_CERT) {
    if (open(entry::v1_7_0_0)) signing_cert();
  } else if (cmd == TOKEN_CMD_SELECTION_DIALOG) {
    if (open(entry::v1_4_0_0)) selection_dialog(read_selection_fields(request));
  } else if (cmd == TOKEN_CMD_SIGNATURE_START) {
    if (!open(entry::v1_0_0_0)) return;
    signature_start_params params;
    params.field_name = utilities::get_t_view(request, TOKEN_PARAM_FIELD_NAME, L"");
    params.custom_text = utilities::get_t_view(request, TOKEN_PARAM_CUSTOM_TEXT, L"");
    params.pad_encryption = utilities::get_t_view(request, TOKEN_PARAM_PAD_ENCRYPTION, L"");
    params.doc_hash = utilities::get_t_view(request, TOKEN_PARAM_DOCHASH, L"");
    params.encryption_cert = utilities::get_t_view(request, TOKEN_PARAM_ENCRYPTION_CERT, L"");
    if (!versioning_->below(entry::v1_6_0_0))
      params.dialog_image = utilities::get_t_view(request, TOKEN_PARAM_PAD_DIALOG_IMAGE, L"");
    // A false result means read_text_layout has already answered, so signature_start must not run.
    if (!versioning_->below(entry::v1_7_0_0) && !read_text_layout(request, params)) return;
    // The params hold views into the request, which stays alive for this call.
    signature_start(params);
  } else if (cmd == TOKEN_CMD_SIGNATURE_STOP) {
    if (open(entry::v1_0_0_0)) signature_stop();
  } else if (cmd == TOKEN_CMD_SIGNATURE_CONFIRM) {
    if (open(entry::v1_0_0_0)) signature_confirm();
  } else if (cmd == TOKEN_CMD_SIGNATURE_RETRY) {
    if (open(entry::v1_0_0_0)) signature_retry();
  } else if (cmd == TOKEN_CMD_SIGNATURE_CANCEL) {
    if (open(entry::v1_0_0_0)) signature_cancel();
  } else {
    utilities::trace_formed_by([&] {
      return L"WARNING: sender - client, recipient - defaultpad, unexpected cmd type for a REQUEST!!!, cmd: " + cmd +
             trace_label_;
    });
    // An unknown command is answered as not supported after the trace.
    request_not_supported(cmd);
  }
}

}  // namespace websocket::applications::vtpadserver
