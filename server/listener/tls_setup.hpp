// The listener's TLS context: options, pass phrase, certificate chain and key.
#pragma once

#include <string>

#include <boost/asio/ssl/context.hpp>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

inline constexpr const wchar_t* certificate_file_name = L"server.pem";
inline constexpr const wchar_t* private_key_file_name = L"serverkey.pem";

// The private key's pass phrase, narrow text. Not kept in clear in the program.
std::string get_password();

// Sets the options and the pass-phrase callback, then loads `folder`/server.pem and
// `folder`/serverkey.pem. False (TLS off) when either file cannot be opened; throws
// boost::system::system_error when a file that opens cannot be used, for a wrong pass
// phrase with the text "use_private_key_file: bad decrypt".
bool configure_tls(boost::asio::ssl::context& context, const tstring& folder);

// Loads the PEM private key at `path` with the pass phrase. A key that the pass phrase does not
// open throws boost::system::system_error with the text "use_private_key_file: bad decrypt",
// whatever the TLS library made of what it decrypted; other failures throw with their own text.
void use_private_key_file(boost::asio::ssl::context& context, const std::string& path);

}  // namespace websocket::applications::vtpadserver
