/*
 * Holds the cryptographic state of one simulator session and produces the enciphered signature
 * data. The pad's RSA key and self-signed certificate are made on first use and survive
 * reset_session. The page's certificate, the document hash and the last encryption result belong
 * to the session. encrypt_sign_data signs SignData plus the hash as CMS SignedData with the pad
 * key, then wraps the DER result in CMS EnvelopedData for the page's certificate. The output is
 * cached so that repeated calls with the same input return the same bytes. OpenSSL objects held in
 * unique_ptr are freed when a check throws.
 */
#include "rsa_state.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>

#include "error_codes.h"
#include "utf16.h"

namespace vtpadsim {

namespace {

struct x509_deleter {
  void operator()(X509* x) const { X509_free(x); }
};
struct pkey_deleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct bio_deleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct cms_deleter {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct x509_stack_deleter {
  void operator()(STACK_OF(X509)* s) const { sk_X509_free(s); }
};

using x509_ptr = std::unique_ptr<X509, x509_deleter>;
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_deleter>;
using bio_ptr = std::unique_ptr<BIO, bio_deleter>;
using cms_ptr = std::unique_ptr<CMS_ContentInfo, cms_deleter>;

// Copies the whole contents of a memory BIO; an empty or failed BIO yields an empty vector.
std::vector<uint8_t> bio_bytes(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  if (length <= 0 || data == nullptr) return {};
  return std::vector<uint8_t>(data, data + length);
}

// Turns each failing OpenSSL call into error(failed) with the name of that call.
void check(bool ok, const char* what) {
  if (!ok) throw error(failed, what);
}

}  // namespace

struct rsa_state::impl {
  pkey_ptr pad_key;
  x509_ptr pad_cert;
  x509_ptr encryption_cert;
  // Appended to SignData before signing; empty when set_hash has not been called this session.
  std::vector<uint8_t> hash;
  // The last result: enciphering is randomised, and the two calls of the size protocol must
  // see the same bytes.
  std::vector<uint8_t> last_plain;
  std::vector<uint8_t> last_enciphered;
};

rsa_state::rsa_state() : impl_(std::make_unique<impl>()) {}
rsa_state::~rsa_state() = default;

void rsa_state::reset_session() {
  impl_->encryption_cert.reset();
  impl_->hash.clear();
  impl_->last_plain.clear();
  impl_->last_enciphered.clear();
}

void rsa_state::set_encryption_cert(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr) throw error(null_pointer, "certificate");
  if (length <= 0) throw error(invalid_parameter, "certificate length");
  const unsigned char* cursor = bytes;
  x509_ptr cert(d2i_X509(nullptr, &cursor, length));
  // DER is tried first; if that fails, the same bytes are read again as PEM through a memory BIO.
  if (!cert) {
    bio_ptr bio(BIO_new_mem_buf(bytes, length));
    check(bio != nullptr, "BIO_new_mem_buf");
    cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  }
  if (!cert) throw error(invalid_parameter, "no certificate");
  impl_->encryption_cert = std::move(cert);
  // Clearing the cache makes the next encrypt_sign_data encrypt for the new certificate instead of
  // returning bytes made for the old one.
  impl_->last_plain.clear();
  impl_->last_enciphered.clear();
}

void rsa_state::set_hash(const uint8_t* hash, int32_t kind, int32_t length) {
  if (hash == nullptr) throw error(null_pointer, "hash");
  // Only SHA-1 with 20 bytes or SHA-256 with 32 bytes passes; kind 1 with length 20 is rejected.
  if (!((kind == 0 && length == 20) || (kind == 1 && length == 32))) throw error(invalid_parameter, "hash");
  impl_->hash.assign(hash, hash + length);
}

bool rsa_state::has_encryption_cert() const { return impl_->encryption_cert != nullptr; }

std::u16string rsa_state::encryption_cert_id() const {
  if (!impl_->encryption_cert) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A SHA-1 digest is 20 bytes, so the thumbprint has 40 hex digits.
  check(X509_digest(impl_->encryption_cert.get(), EVP_sha1(), digest, &length) == 1, "X509_digest");
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return to_utf16(hex);
}

void rsa_state::ensure_pad_key() {
  // The key is made once per rsa_state and reused in every session.
  if (impl_->pad_key) return;
  pkey_ptr key(EVP_RSA_gen(2048));
  check(key != nullptr, "EVP_RSA_gen");
  x509_ptr cert(X509_new());
  check(cert != nullptr, "X509_new");
  // Version value 2 stands for an X.509 v3 certificate.
  check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");
  unsigned char serial_bytes[8];
  check(RAND_bytes(serial_bytes, sizeof serial_bytes) == 1, "RAND_bytes");
  // Clearing the top bit keeps the 8-byte serial a positive integer.
  serial_bytes[0] &= 0x7F;
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  check(serial != nullptr && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())) != nullptr, "serial");
  BN_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  // The certificate is valid from now for ten 365-day years.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("VTPadSim pad signing key"),
                             -1, -1, 0);
  // Issuer and subject are the same name: the certificate is signed by the key it certifies.
  check(X509_set_issuer_name(cert.get(), name) == 1, "issuer");
  check(X509_set_pubkey(cert.get(), key.get()) == 1, "pubkey");
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "X509_sign");
  // Key and certificate are stored only after every step has succeeded. A failure stores neither,
  // and the next call tries again.
  impl_->pad_key = std::move(key);
  impl_->pad_cert = std::move(cert);
}

std::vector<uint8_t> rsa_state::encrypt_sign_data(const std::vector<uint8_t>& sign_data) {
  if (!impl_->encryption_cert) throw error(no_encryption_cert, "no encryption certificate");
  ensure_pad_key();
  std::vector<uint8_t> content = sign_data;
  content.insert(content.end(), impl_->hash.begin(), impl_->hash.end());
  // If the content is the same and no new certificate was set since the last call, the cached
  // ciphertext is returned unchanged.
  if (!impl_->last_enciphered.empty() && content == impl_->last_plain) return impl_->last_enciphered;

  bio_ptr content_bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  check(content_bio != nullptr, "BIO_new_mem_buf");
  // CMS_BINARY keeps the content bytes exactly as given, with no text translation.
  cms_ptr signed_data(CMS_sign(impl_->pad_cert.get(), impl_->pad_key.get(), nullptr, content_bio.get(), CMS_BINARY));
  check(signed_data != nullptr, "CMS_sign");
  bio_ptr signed_bio(BIO_new(BIO_s_mem()));
  check(signed_bio != nullptr && i2d_CMS_bio(signed_bio.get(), signed_data.get()) == 1, "i2d_CMS_bio");
  const std::vector<uint8_t> signed_bytes = bio_bytes(signed_bio.get());

  // The stack only borrows the certificate: sk_X509_free frees the stack but not its elements, so
  // impl keeps ownership.
  std::unique_ptr<STACK_OF(X509), x509_stack_deleter> recipients(sk_X509_new_null());
  check(recipients != nullptr && sk_X509_push(recipients.get(), impl_->encryption_cert.get()) > 0, "recipients");
  bio_ptr plain(BIO_new_mem_buf(signed_bytes.data(), static_cast<int>(signed_bytes.size())));
  check(plain != nullptr, "BIO_new_mem_buf");
  cms_ptr enveloped(CMS_encrypt(recipients.get(), plain.get(), EVP_aes_256_cbc(), CMS_BINARY));
  // A certificate that CMS_encrypt cannot use as a recipient is reported as invalid_parameter, not
  // as an internal failure.
  if (!enveloped) throw error(invalid_parameter, "the certificate cannot encrypt");
  bio_ptr out(BIO_new(BIO_s_mem()));
  check(out != nullptr && i2d_CMS_bio(out.get(), enveloped.get()) == 1, "i2d_CMS_bio");
  impl_->last_enciphered = bio_bytes(out.get());
  // The cache is written only after encryption has succeeded.
  impl_->last_plain = std::move(content);
  return impl_->last_enciphered;
}

std::vector<uint8_t> rsa_state::signing_cert(int32_t options) {
  // Any value other than 0 or 1 is rejected before a key is generated.
  if (options != 0 && options != 1) throw error(invalid_parameter, "certificate format");
  ensure_pad_key();
  bio_ptr out(BIO_new(BIO_s_mem()));
  check(out != nullptr, "BIO_new");
  if (options == 0) {
    check(i2d_X509_bio(out.get(), impl_->pad_cert.get()) == 1, "i2d_X509_bio");
  } else {
    check(PEM_write_bio_X509(out.get(), impl_->pad_cert.get()) == 1, "PEM_write_bio_X509");
  }
  return bio_bytes(out.get());
}

}  // namespace vtpadsim
