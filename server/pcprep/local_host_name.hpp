// The names under which pages find the local server.
#pragma once

namespace websocket::applications::vtpadserver {

// The host name pages address the local server by; a hosts line maps it to the server's address.
inline constexpr const wchar_t* local_host_name = L"localpadserver.vantorel.de";
// Written on a hosts line by an administrator to name another host for the server.
inline constexpr const wchar_t* hosts_marker = L"Vantorel WebSocket Pad Server";

}  // namespace websocket::applications::vtpadserver
