// The system-modal error box for a private key that the built-in pass phrase does not open.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// `address`: the address the server listens on.
void show_wrong_pass_phrase_box(const tstring& key_path, const tstring& certificate_path, const tstring& address);

}  // namespace websocket::applications::vtpadserver
