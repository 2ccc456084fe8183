// The folders that PROGRAMDATA and APPDATA name. Where a Linux session leaves them unset, the
// places that serve the same purpose stand in: /etc for the computer, the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) for the user.
#pragma once

#include <optional>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// The folder, or nothing when the variable is unset and has no stand-in.
std::optional<tstring> config_folder(const tstring& environment_variable);

}  // namespace websocket::applications::vtpadserver
