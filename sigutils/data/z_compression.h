// zlib stream compression of the SignData payload.
#ifndef VTPAD_SIGUTILS_DATA_Z_COMPRESSION_H
#define VTPAD_SIGUTILS_DATA_Z_COMPRESSION_H

#include <cstddef>
#include <cstdint>
#include <vector>

class CZCompression {
 public:
  // No payload that SignData can describe comes near this; it bounds what a forged stream
  // can make us allocate.
  static constexpr std::size_t kMaxInflatedSize = 64u << 20;

  virtual ~CZCompression() = default;

  // Bytes that Compress may need for source_length bytes of input.
  static uint32_t CompressBound(uint32_t source_length);

  // Deflates the whole source (level 9, window 15, memory level 9, default strategy). Returns
  // Z_OK and the bytes produced in destination_length, or the zlib error code.
  int Compress(uint8_t* destination, uint32_t& destination_length, const uint8_t* source,
               uint32_t source_length) const;

  // Inflates until the stream ends or the source is used up. More than kMaxInflatedSize bytes
  // of output is refused with Z_BUF_ERROR; other failures return zlib's error code.
  int Uncompress(std::vector<uint8_t>& destination, const uint8_t* source, uint32_t source_length) const;
};

#endif
