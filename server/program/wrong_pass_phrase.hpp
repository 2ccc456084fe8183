// The system-modal error box for a private key that the built-in pass phrase does not open.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// The box names the certificate's own host, 127.0.0.1, whatever address the server listens on.
void show_wrong_pass_phrase_box(const tstring& key_path, const tstring& certificate_path);

}  // namespace websocket::applications::vtpadserver
