/*
 * Handles one client's messages: each is parsed as JSON, checked against the session that holds
 * the pad and against the interface version, then handed to its command's handler. A request_scope
 * marks the request's thread for the whole message. A pad removal that a pad event asks for
 * meanwhile is therefore recorded rather than done, and it is carried out when the request ends.
 * The destructor removes any pad the session still holds.
 */
#include "session/session.hpp"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "protocol/json.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "utilities/get_t.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using entry = json_interface_versioning::entry;

session::session(server_interface* server_interface, HINSTANCE* module_handle_holder,
                 opened_device_slot* session_with_opened_device)
    : trace_label_(L"\t" + utilities::to_tstring(reinterpret_cast<std::uintptr_t>(this))),
      server_interface_(server_interface),
      module_handle_holder_(module_handle_holder),
      session_with_opened_device_(session_with_opened_device) {
  utilities::trace(L"session created", trace_label_);
}

session::~session() {
  // Exceptions stop here, because destructors are noexcept by default and one that escaped would
  // end the program.
  try {
    destroy_pads(-1);
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in session::~session(), what: ", e.what(), trace_label_);
  }
  utilities::trace(L"session destroyed", trace_label_);
}

// Marks the request as running on this thread for its whole length; a pad removal that a
// pad event asked for meanwhile is carried out when it ends.
class session::request_scope {
 public:
  explicit request_scope(session& owner) : owner_(owner) {
    std::lock_guard lock(owner_.request_state_mutex_);
    owner_.request_thread_ = std::this_thread::get_id();
  }
  ~request_scope() {
    // The request thread is cleared and the pending removal taken in one locked step. destroy_pads
    // below therefore sees no running request and deletes the pad instead of deferring it again.
    const std::optional<int32_t> index = owner_.take_removal_left_to_request(true);
    if (!index) return;
    try {
      owner_.destroy_pads(*index);
    } catch (const std::exception& e) {
      utilities::trace(L"EXCEPTION: in session::request_scope, what: ", e.what(), owner_.trace_label_);
    }
  }
  request_scope(const request_scope&) = delete;
  request_scope& operator=(const request_scope&) = delete;

 private:
  session& owner_;
};

std::optional<int32_t> session::take_removal_left_to_request(bool request_ends) {
  std::lock_guard lock(request_state_mutex_);
  if (request_ends) request_thread_ = std::thread::id{};
  if (!pad_removal_pending_) return std::nullopt;
  pad_removal_pending_ = false;
  return pending_removal_index_;
}

void session::from_client(const dataframe& frame) {
  // Declared before the try, so the scope ends, and any removal left to it runs, even when the
  // exception is rethrown.
  request_scope running(*this);
  try {
    dispatch(frame);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    const tstring wide_what = utilities::from_utf8(what);
    utilities::trace(L"EXCEPTION: in session::from_client(), what: ", wide_what, trace_label_);
    incorrect_command_event(frame, wide_what);
    // The page has already been told; the caller gets a standard exception carrying the same text.
    throw std::runtime_error(what);
  }
}

void session::dispatch(const dataframe& frame) {
  tptree request;
  utilities::parse_json(frame, request);
  // A message that yields no tree is dropped without a reply.
  if (request.empty()) return;

  const session* holder = session_with_opened_device_ != nullptr ? session_with_opened_device_->load() : nullptr;
  const bool blocked = holder != nullptr && holder != this;
  if (blocked)
    utilities::trace_formed_by([&] { return L"WARNING: session_with_opened_device_ != (ULONG_PTR)this" + trace_label_; });

  const tstring& cmd = utilities::text_at(request, TOKEN_CMD);
  // While another session holds the pad, only the three version commands are answered; any other
  // command gets the device-in-use reply.
  if (blocked && cmd != TOKEN_CMD_GET_SERVER_VERSION && cmd != TOKEN_CMD_GET_INTERFACE_VERSION &&
      cmd != TOKEN_CMD_SET_INTERFACE_VERSION) {
    device_in_use_response(cmd);
    return;
  }

  if (cmd.find(TOKEN_CMD_API_) != tstring::npos) {
    if (versioning_.below(entry::v1_1_0_0))
      not_supported_response(cmd);
    else
      api_mode_request(request);
    return;
  }

  const tstring& type = utilities::text_at(request, TOKEN_TYPE);
  if (type != TOKEN_TYPE_REQUEST) {
    utilities::trace_formed_by([&] {
      return L"WARNING: sender - client, recipient - session, unexpected token type, type: " + type + trace_label_;
    });
    return;
  }
  dispatch_request(cmd, request);
}

void session::dispatch_request(const tstring& cmd, const tptree& request) {
  // The gate of each command comes before anything else about it is looked at.
  auto gated = [&](entry required) {
    if (!versioning_.below(required)) return false;
    not_supported_response(cmd);
    return true;
  };

  // set_interface_version is never gated, so a page can always change its version. Commands not
  // listed here reach the pad ungated.
  if (cmd == TOKEN_CMD_GET_SERVER_VERSION) {
    if (!gated(entry::v1_0_2_4)) get_server_version();
  } else if (cmd == TOKEN_CMD_GET_INTERFACE_VERSION) {
    if (!gated(entry::v1_0_3_2)) get_interface_version();
  } else if (cmd == TOKEN_CMD_SET_INTERFACE_VERSION) {
    static const tstring no_version;
    set_interface_version(utilities::get_t_in_place(request, TOKEN_PARAM_VERSION, no_version));
  } else if (cmd == TOKEN_CMD_SEARCH_FOR_PADS) {
    static const tstring no_subset;
    if (!gated(entry::v1_0_0_0))
      search_for_pads(utilities::get_t_in_place(request, TOKEN_PARAM_PAD_SUBSET, no_subset));
  } else if (cmd == TOKEN_CMD_OPEN_PAD) {
    // A request without a pad index passes "-1".
    if (!gated(entry::v1_0_0_0)) open_pad(utilities::get_t(request, TOKEN_PARAM_PAD_INDEX, tstring(L"-1")));
  } else if (cmd == TOKEN_CMD_CLOSE_PAD) {
    if (!gated(entry::v1_0_0_0)) close_pad(utilities::get_t(request, TOKEN_PARAM_PAD_INDEX, tstring(L"-1")));
  } else if (cmd == TOKEN_CMD_SIGNATURE_SIGN_DATA || cmd == TOKEN_CMD_SIGNATURE_IMAGE ||
             cmd == TOKEN_CMD_SIGNATURE_START || cmd == TOKEN_CMD_SIGNATURE_STOP ||
             cmd == TOKEN_CMD_SIGNATURE_CONFIRM || cmd == TOKEN_CMD_SIGNATURE_RETRY ||
             cmd == TOKEN_CMD_SIGNATURE_CANCEL) {
    if (!gated(entry::v1_0_0_0)) pad_request(cmd, request);
  } else if (cmd == TOKEN_CMD_SELECTION_DIALOG) {
    if (!gated(entry::v1_4_0_0)) pad_request(cmd, request);
  } else {
    pad_request(cmd, request);
  }
}

}  // namespace websocket::applications::vtpadserver
