#include "listener/tls_setup.hpp"

#include <array>
#include <cstdint>
#include <fstream>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "protocol/trace.hpp"
#include "utilities/ansi.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// The pass phrase as UTF-16LE units, each byte combined with `pass_phrase_mask`.
constexpr uint8_t pass_phrase_mask = 0x5A;
constexpr std::array<uint8_t, 48> pass_phrase_table = {
    0x0C, 0x5A, 0x0E, 0x5A, 0x0A, 0x5A, 0x3B, 0x5A, 0x3E, 0x5A, 0x77, 0x5A, 0x16, 0x5A, 0x35, 0x5A,
    0x39, 0x5A, 0x3B, 0x5A, 0x36, 0x5A, 0x77, 0x5A, 0x09, 0x5A, 0x3F, 0x5A, 0x28, 0x5A, 0x2C, 0x5A,
    0x3F, 0x5A, 0x28, 0x5A, 0x77, 0x5A, 0x68, 0x5A, 0x6A, 0x5A, 0x68, 0x5A, 0x6C, 0x5A, 0x5A, 0x5A};

bool can_open(const tstring& path) { return std::ifstream(utilities::wide_to_ansi(path)).is_open(); }

}  // namespace

std::string get_password() {
  tstring text;
  for (std::size_t i = 0; i + 1 < pass_phrase_table.size(); i += 2) {
    const auto unit = static_cast<char16_t>((pass_phrase_table[i] ^ pass_phrase_mask) |
                                            ((pass_phrase_table[i + 1] ^ pass_phrase_mask) << 8));
    if (unit == 0) break;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return utilities::wide_to_ansi(text);
}

bool configure_tls(boost::asio::ssl::context& context, const tstring& folder) {
  namespace ssl = boost::asio::ssl;
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_compression | ssl::context::single_dh_use);
  context.set_password_callback([](std::size_t, ssl::context::password_purpose) { return get_password(); });

  const tstring certificate = folder + L"/" + certificate_file_name;
  if (!can_open(certificate)) {
    utilities::trace(L"WARNING: no certificate file, TLS is off: ", certificate);
    return false;
  }
  context.use_certificate_chain_file(utilities::wide_to_ansi(certificate));

  const tstring key = folder + L"/" + private_key_file_name;
  if (!can_open(key)) {
    utilities::trace(L"WARNING: no private key file, TLS is off: ", key);
    return false;
  }
  context.use_private_key_file(utilities::wide_to_ansi(key), ssl::context::pem);
  return true;
}

}  // namespace websocket::applications::vtpadserver
