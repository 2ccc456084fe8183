/*
 * Reads the first PEM certificate of a file and derives two texts from it: the SHA-256 digest of
 * its DER encoding, handed to `thumbprint_text`, and a base64 key built from its serial number and
 * issuer name. Each function leaves its output untouched whenever a step fails.
 */
#include "pcprep/certificate_fingerprint.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pcprep/native_path.hpp"
#include "pcprep/thumbprint_text.hpp"
#include "utilities/base64.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace {

struct x509_free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using x509_ptr = std::unique_ptr<X509, x509_free>;

// Null when the file does not open or no certificate can be read from its start; the file is
// closed in both cases.
x509_ptr read_first_certificate(const tstring& path) {
  std::FILE* file = std::fopen(utilities::native_path(path).c_str(), "r");
  if (file == nullptr) return nullptr;
  x509_ptr certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return certificate;
}

// The first call with a null pointer only measures; the second writes and must give the same
// length, else the result is empty.
template <class Object, class Encode>
std::vector<uint8_t> der_of(const Object* object, Encode encode) {
  const int length = encode(object, nullptr);
  if (length <= 0) return {};
  std::vector<uint8_t> der(static_cast<std::size_t>(length));
  unsigned char* out = der.data();
  if (encode(object, &out) != length) return {};
  return der;
}

// The content octets of a DER element, without its tag and length.
std::vector<uint8_t> der_content(const std::vector<uint8_t>& der) {
  if (der.size() < 2) return {};
  std::size_t header = 2;
  // Short form: one length byte, so the header is 2. Long form: the low bits count the length
  // bytes that follow, so 0x82 makes a header of 4.
  if (der[1] & 0x80) header += der[1] & 0x7F;
  if (header > der.size()) return {};
  return std::vector<uint8_t>(der.begin() + static_cast<std::ptrdiff_t>(header), der.end());
}

// Only the low 32 bits are written, most significant first: 300 becomes 00 00 01 2C.
void append_big_endian(std::vector<uint8_t>& bytes, std::size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

void get_certificate_fingerprint_sha256(const tstring& certificate_path, tstring& fingerprint) {
  const x509_ptr certificate = read_first_certificate(certificate_path);
  if (!certificate) return;
  const std::vector<uint8_t> der = der_of(certificate.get(), i2d_X509);
  const EVP_MD* sha256 = EVP_get_digestbyname("sha256");
  if (der.empty() || sha256 == nullptr) return;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &length, sha256, nullptr) != 1) return;
  fingerprint = utilities::from_utf8(thumbprint_text(std::span<const uint8_t>(digest, length)));
}

void get_certificate_database_key(const tstring& certificate_path, tstring& key) {
  const x509_ptr certificate = read_first_certificate(certificate_path);
  if (!certificate) return;
  // The serial goes in as bare content octets, while the issuer keeps its whole DER element with
  // tag and length.
  const std::vector<uint8_t> serial = der_content(der_of(X509_get0_serialNumber(certificate.get()), i2d_ASN1_INTEGER));
  const std::vector<uint8_t> issuer = der_of(X509_get_issuer_name(certificate.get()), i2d_X509_NAME);
  if (serial.empty() || issuer.empty()) return;
  std::vector<uint8_t> bytes;
  // The module and slot fields are always zero here.
  append_big_endian(bytes, 0);  // module
  append_big_endian(bytes, 0);  // slot
  append_big_endian(bytes, serial.size());
  append_big_endian(bytes, issuer.size());
  bytes.insert(bytes.end(), serial.begin(), serial.end());
  bytes.insert(bytes.end(), issuer.begin(), issuer.end());
  key = utilities::encode_base64(bytes);
}

}  // namespace websocket::applications::vtpadserver
