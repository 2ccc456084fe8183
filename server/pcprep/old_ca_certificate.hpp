// Removal of the root certificate that earlier releases installed and this one supersedes.
#pragma once

#include <string>

namespace websocket::applications::vtpadserver {

// Deletes every certificate of the current user's root store whose SHA-1 thumbprint, as
// colon-separated hexadecimal pairs, equals `thumbprint` without regard to case.
void remove_old_ca_certificate(const std::string& thumbprint);

}  // namespace websocket::applications::vtpadserver
