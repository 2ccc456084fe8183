// Feeds arbitrary bytes to the SignData reader. The first byte chooses whether the harness
// compresses and/or enciphers the payload itself, so that the fuzzer also reaches the type
// readers behind a valid stream and cipher instead of only their front doors.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/byte_buffer.h"
#include "data/payload_cipher.h"
#include "data/raw_data.h"
#include "data/signature_data.h"
#include "data/z_compression.h"

namespace {

constexpr uint8_t kCompress = 1;
constexpr uint8_t kEncipher = 2;

std::vector<uint8_t> prepare(const uint8_t* data, std::size_t size) {
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  if ((mode & (kCompress | kEncipher)) == 0 || bytes.size() <= kSignDataHeaderSize) return bytes;

  std::vector<uint8_t> payload(bytes.begin() + kSignDataHeaderSize, bytes.end());
  bytes.resize(kSignDataHeaderSize);
  uint16_t flags = static_cast<uint16_t>(bytes[10] | bytes[11] << 8);
  if (mode & kCompress) {
    uint32_t length = CZCompression::CompressBound(static_cast<uint32_t>(payload.size()));
    std::vector<uint8_t> compressed(length);
    if (CZCompression().Compress(compressed.data(), length, payload.data(), static_cast<uint32_t>(payload.size())) ==
        Z_OK) {
      compressed.resize(length);
      payload.swap(compressed);
      flags |= kSignDataCompressed;
    }
  }
  if (mode & kEncipher) {
    std::vector<uint8_t> enciphered;
    if (EncipherPayload(payload, enciphered) == S_OK) {
      payload.swap(enciphered);
      flags |= kSignDataEnciphered;
    }
  }
  bytes[10] = static_cast<uint8_t>(flags);
  bytes[11] = static_cast<uint8_t>(flags >> 8);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes = prepare(data, size);
  CByteBuffer buffer;
  if (!bytes.empty() && (!buffer.Allocate(static_cast<DWORD>(bytes.size())) || !buffer.CopyIn(bytes.data(), 0))) {
    return 0;
  }
  CSignatureData model;
  try {
    model.ImportSignData(&buffer);
  } catch (const CVTError&) {
    return 0;
  }
  // What was imported must write back out when its properties allow it.
  if (model.m_dSampleRate > 0 && model.m_dSensorWidth > 0 && model.m_dSensorHeight > 0 && model.m_dMaxPressure > 0) {
    CByteBuffer written;
    try {
      model.CreateSignData(&written);
    } catch (const CVTError&) {
    }
  }
  return 0;
}
