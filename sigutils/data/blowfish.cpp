#include "data/blowfish.h"

// Only the raw block function is used: OpenSSL's ECB helper reads the halves big-endian,
// while our payload stores them little-endian.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <stdexcept>

void CBlowfish::KeyDeleter::operator()(bf_key_st* key) const noexcept {
  OPENSSL_cleanse(key, sizeof(BF_KEY));
  delete key;
}

CBlowfish::CBlowfish() : m_pKey(new BF_KEY{}) {}

CBlowfish::~CBlowfish() = default;

void CBlowfish::Initialize(std::span<const uint8_t> key) {
  if (key.empty() || key.size() > kMaxKeyLength) throw std::invalid_argument("Blowfish key length");
  BF_set_key(m_pKey.get(), static_cast<int>(key.size()), key.data());
}

void CBlowfish::Encrypt(uint32_t& left, uint32_t& right) const {
  BF_LONG block[2] = {left, right};
  BF_encrypt(block, m_pKey.get());
  left = block[0];
  right = block[1];
}

void CBlowfish::Decrypt(uint32_t& left, uint32_t& right) const {
  BF_LONG block[2] = {left, right};
  BF_decrypt(block, m_pKey.get());
  left = block[0];
  right = block[1];
}
