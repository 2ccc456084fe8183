// The selection dialog's request: the field list is checked, one font size is found for the
// whole dialog, and its first page is drawn.
#include <set>
#include <string_view>

#include "pads/defaultpad.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "session/json_interface_versioning.hpp"

namespace websocket::applications::vtpadserver {

namespace {

bool has_duplicate_ids(const std::vector<selection_field>& fields) {
  std::set<std::wstring_view> ids;
  for (const selection_field& field : fields)
    if (!ids.insert(field.id).second) return true;
  return false;
}

}  // namespace

void defaultpad::selection_dialog(std::vector<selection_field> fields) {
  using tokens::TOKEN_CMD_SELECTION_DIALOG;
  pending_fields_.clear();
  if (versioning_->below(json_interface_versioning::entry::v1_4_0_0)) {
    respond(TOKEN_CMD_SELECTION_DIALOG, -25);
    return;
  }
  if (pad_group(pad_type_) == 0) {
    utilities::trace(L"WARNING: pad type is UNKNOWN", trace_label_);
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

}  // namespace websocket::applications::vtpadserver
