// The server's entry in the user's proxy bypass list ("ProxyOverride" of the Internet
// Settings key), so browsers reach it directly under its host name or address.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// Both trace a failure with host, port and code and return the code; 0 is success.
int write_proxy_settings_in_registry(const tstring& host, const tstring& port);
int remove_proxy_settings_from_registry(const tstring& host, const tstring& port);

}  // namespace websocket::applications::vtpadserver
