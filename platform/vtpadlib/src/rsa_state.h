// The pad's own key and signing certificate, the page's encryption certificate and the
// document hash; SignData enciphered for the page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtpadsim {

class rsa_state {
 public:
  rsa_state();
  ~rsa_state();
  rsa_state(const rsa_state&) = delete;
  rsa_state& operator=(const rsa_state&) = delete;

  // Forgets the page's certificate and hash (a pad is opened); the pad key stays.
  void reset_session();

  // DER or PEM. Throws error(invalid_parameter) for bytes that are no certificate.
  void set_encryption_cert(const uint8_t* bytes, int32_t length);
  // kind 0: SHA-1 (20 bytes), kind 1: SHA-256 (32 bytes).
  void set_hash(const uint8_t* hash, int32_t kind, int32_t length);
  bool has_encryption_cert() const;

  // Upper-case hexadecimal SHA-1 thumbprint of the page's certificate; empty without one.
  std::u16string encryption_cert_id() const;

  // CMS EnvelopedData (AES-256-CBC) for the page's certificate around a CMS SignedData made
  // with the pad key, whose content is the SignData followed by the document hash, if any.
  std::vector<uint8_t> encrypt_sign_data(const std::vector<uint8_t>& sign_data);

  // The pad's self-signed certificate: options 0 DER, 1 PEM.
  std::vector<uint8_t> signing_cert(int32_t options);

 private:
  struct impl;
  void ensure_pad_key();
  std::unique_ptr<impl> impl_;
};

}  // namespace vtpadsim
