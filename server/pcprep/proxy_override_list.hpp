// Editing the proxy bypass list: entries separated by ';', with "<local>" kept last.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// The list with the host's entry once, before "<local>" when the list had one.
tstring add_proxy_bypass(const tstring& list, const tstring& host);
// The list without the host's entries, "<local>" last when the list had one.
tstring remove_proxy_bypass(const tstring& list, const tstring& host);

}  // namespace websocket::applications::vtpadserver
