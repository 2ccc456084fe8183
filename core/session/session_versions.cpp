#include "protocol/return_code.hpp"
#include "protocol/tokens.hpp"
#include "protocol/tree_text.hpp"
#include "session/session.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/module_file.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using entry = json_interface_versioning::entry;

void session::get_server_version() {
  // With no holder the module is null, which asks for the running executable's own file.
  const HINSTANCE module = module_handle_holder_ != nullptr ? *module_handle_holder_ : nullptr;
  const utilities::file_version_info file = utilities::get_file_version(utilities::get_module_file_name(module));

  tptree response;
  utilities::put_text(response, TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  utilities::put_text(response, TOKEN_CMD_ORIGIN, TOKEN_CMD_GET_SERVER_VERSION);
  int32_t code = 0;
  // A missing version gives -19. A missing platform also gives -19, though the version is still in
  // the answer.
  if (file.version.empty()) {
    code = -19;
  } else {
    utilities::put_text(response, TOKEN_PARAM_VERSION, file.version);
    if (!versioning_.below(entry::v1_6_0_0)) {
      if (file.platform.empty())
        code = -19;
      else
        utilities::put_text(response, TOKEN_PARAM_OS, file.platform);
    }
  }
  utilities::put_return_code(response, code);
  send_tree(response);
}

void session::get_interface_version() {
  utilities::json_builder response;
  response.text(TOKEN_TYPE, TOKEN_TYPE_RESPONSE)
      .text(TOKEN_CMD_ORIGIN, TOKEN_CMD_GET_INTERFACE_VERSION)
      .text(TOKEN_PARAM_VERSION, versioning_.to_text(entry::current))
      .text(TOKEN_PARAM_RETURN_CODE, L"0");
  send_message(response);
}

void session::set_interface_version(const tstring& version) {
  // The parser's code is the answer's code unchanged.
  const int32_t code = versioning_.parse_interface_version(entry::current, version);
  tptree response;
  utilities::put_text(response, TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  utilities::put_text(response, TOKEN_CMD_ORIGIN, TOKEN_CMD_SET_INTERFACE_VERSION);
  utilities::put_return_code(response, code);
  send_tree(response);
}

}  // namespace websocket::applications::vtpadserver
