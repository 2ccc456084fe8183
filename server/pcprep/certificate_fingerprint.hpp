// What identifies the server certificate to Firefox.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// SHA-256 of the first certificate in the PEM file: 32 upper-case hexadecimal pairs joined
// by ':'. `fingerprint` stays unchanged on any failure.
void get_certificate_fingerprint_sha256(const tstring& certificate_path, tstring& fingerprint);

// Firefox's database key of the same certificate (base64 of module and slot, the lengths of
// serial number and issuer, then both). `key` stays unchanged on any failure.
void get_certificate_database_key(const tstring& certificate_path, tstring& key);

}  // namespace websocket::applications::vtpadserver
