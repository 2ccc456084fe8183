/*
 * Enciphers and deciphers SignData payloads with Blowfish under a 56-byte key that is rebuilt from
 * a masked table on every call. Each call first pads the length or checks it, then copies the
 * source into result. It keys a fresh CBlowfish, wiping the rebuilt key right after the key
 * schedule. Each 8-byte block is then run through the cipher in place, with each 32-bit half read
 * and written little-endian.
 */
#include "data/payload_cipher.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <new>

#include "data/blowfish.h"
#include "data/little_endian.h"

namespace {

using utilities::load_le32;
using utilities::store_le32;

constexpr uint8_t kKeyMask = 0x5A;

// The payload key combined with kKeyMask.
constexpr std::array<uint8_t, kPayloadKeyLength> kMaskedKey = {
    0x08, 0x32, 0x65, 0x89, 0x22, 0x10, 0xF4, 0xA3, 0xEC, 0x05, 0x10, 0xBE, 0x40, 0xB9,
    0x6E, 0xFF, 0xCA, 0xB7, 0x1E, 0x27, 0x53, 0xB6, 0x9D, 0x87, 0x58, 0x1F, 0xF6, 0xF3,
    0xD1, 0x99, 0x5B, 0x3C, 0x26, 0x6A, 0x12, 0x98, 0x01, 0xC8, 0xB5, 0x68, 0xA8, 0xD7,
    0xE0, 0xC7, 0x6F, 0x14, 0xAD, 0x23, 0x5F, 0x01, 0xCC, 0x09, 0xB8, 0x2B, 0xE3, 0xEC};

constexpr std::size_t kBlock = 8;

// The unmasked copy is wiped as soon as the key schedule has been run on it.
void keyed_cipher(CBlowfish& cipher) {
  auto key = BuildPayloadKey();
  cipher.Initialize(key);
  OPENSSL_cleanse(key.data(), key.size());
}

// Needs data.size() to be a multiple of 8, because each pass reads and writes bytes offset to
// offset + 7. Every block is handled on its own, which is ECB mode.
template <typename BlockFunction>
void apply_blocks(std::vector<uint8_t>& data, BlockFunction&& transform) {
  for (std::size_t offset = 0; offset < data.size(); offset += kBlock) {
    uint32_t left = load_le32(&data[offset]);
    uint32_t right = load_le32(&data[offset + 4]);
    transform(left, right);
    store_le32(&data[offset], left);
    store_le32(&data[offset + 4], right);
  }
}

}  // namespace

std::array<uint8_t, kPayloadKeyLength> BuildPayloadKey() {
  std::array<uint8_t, kPayloadKeyLength> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = kMaskedKey[i] ^ kKeyMask;
  return key;
}

HRESULT EncipherPayload(std::span<const uint8_t> source, std::vector<uint8_t>& result) {
  if (source.empty()) return E_FAIL;
  try {
    // Rounds up to whole blocks with zero padding: 13 source bytes give (13 + 7) / 8 * 8 = 16, and
    // the last 3 bytes are 0.
    result.assign((source.size() + kBlock - 1) / kBlock * kBlock, 0);
    std::copy(source.begin(), source.end(), result.begin());
    CBlowfish cipher;
    keyed_cipher(cipher);
    apply_blocks(result, [&](uint32_t& l, uint32_t& r) { cipher.Encrypt(l, r); });
  } catch (const std::bad_alloc&) {
    // On allocation failure result is emptied, so no partial output reaches the caller.
    result.clear();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT DecipherPayload(std::span<const uint8_t> source, std::vector<uint8_t>& result) {
  // A partial last block was never written by any encoder; reading it would run past the data.
  if (source.empty() || source.size() % kBlock != 0) return E_FAIL;
  try {
    result.assign(source.begin(), source.end());
    CBlowfish cipher;
    keyed_cipher(cipher);
    apply_blocks(result, [&](uint32_t& l, uint32_t& r) { cipher.Decrypt(l, r); });
  } catch (const std::bad_alloc&) {
    result.clear();
    return E_FAIL;
  }
  return S_OK;
}
