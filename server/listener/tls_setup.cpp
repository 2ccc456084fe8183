#include "listener/tls_setup.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>

#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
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

using bio_ptr = std::unique_ptr<BIO, decltype(&BIO_free)>;

bio_ptr open_bio(const std::string& path) { return bio_ptr(BIO_new_file(path.c_str(), "r"), BIO_free); }

// Whether the first PEM block of the file is a key under a pass phrase (PKCS#8, or the
// traditional form with an encryption header).
bool is_encrypted_key(const std::string& path) {
  const bio_ptr bio = open_bio(path);
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  bool encrypted = false;
  if (bio && PEM_read_bio(bio.get(), &name, &header, &data, &length) == 1) {
    encrypted = std::string_view(name) == PEM_STRING_PKCS8 ||
                std::string_view(header).find("ENCRYPTED") != std::string_view::npos;
  }
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  ERR_clear_error();
  return encrypted;
}

bool pass_phrase_opens(const std::string& path, const std::string& pass_phrase) {
  const bio_ptr bio = open_bio(path);
  if (!bio) return true;  // nothing to tell: the load's own error stands
  // Without a callback the pass phrase is taken from the last argument.
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(pass_phrase.c_str()));
  EVP_PKEY_free(key);
  ERR_clear_error();
  return key != nullptr;
}

[[noreturn]] void throw_wrong_pass_phrase() {
  const boost::system::error_code bad_decrypt(static_cast<int>(ERR_PACK(ERR_LIB_EVP, 0, EVP_R_BAD_DECRYPT)),
                                              boost::asio::error::get_ssl_category());
  throw boost::system::system_error(bad_decrypt, "use_private_key_file");
}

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
  use_private_key_file(context, utilities::wide_to_ansi(key));
  return true;
}

void use_private_key_file(boost::asio::ssl::context& context, const std::string& path) {
  try {
    context.use_private_key_file(path, boost::asio::ssl::context::pem);
  } catch (const boost::system::system_error&) {
    // The TLS library tells a wrong pass phrase by the padding of the last block it decrypts.
    // About one wrong pass phrase in 256 leaves a padding that looks right, and decoding what
    // came out then fails with another text: the page's user would never hear that the pass
    // phrase is wrong, and the server would try again and again.
    if (is_encrypted_key(path) && !pass_phrase_opens(path, get_password())) throw_wrong_pass_phrase();
    throw;
  }
}

}  // namespace websocket::applications::vtpadserver
