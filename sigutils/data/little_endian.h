// Little-endian loads and stores of the SignData fields, independent of the host's byte order.
#ifndef VTPAD_SIGUTILS_DATA_LITTLE_ENDIAN_H
#define VTPAD_SIGUTILS_DATA_LITTLE_ENDIAN_H

#include <cstdint>

namespace utilities {

// Byte 0 is always the low byte, whatever the host order: bytes 34 12 load as 0x1234.
inline uint16_t load_le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened to 32 bits before it is shifted, so a top byte of 0x80 or more sets bit 31
// without shifting a signed int.
inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reads the same 32 bits as signed: FF FF FF FF loads as -1.
inline int32_t load_le32s(const uint8_t* p) { return static_cast<int32_t>(load_le32(p)); }

inline void store_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Stores the two's-complement bits: -1 writes FF FF FF FF.
inline void store_le32(uint8_t* p, int32_t v) { store_le32(p, static_cast<uint32_t>(v)); }

}  // namespace utilities

#endif
