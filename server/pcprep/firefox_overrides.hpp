// Firefox's certificate exceptions for the server certificate, in cert_override.txt of the
// user's first profile: added for each host name at start-up, all removed at the end.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// Appends one exception for host and port; every call adds a line.
void add_firefox_certificate_override(const tstring& port, const tstring& certificate_path, const tstring& host);
// Removes every exception line that holds the certificate's fingerprint, whatever its host.
void remove_firefox_certificate_overrides(const tstring& certificate_path);

}  // namespace websocket::applications::vtpadserver
