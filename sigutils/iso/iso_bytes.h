// Bounded cursors over the bytes of a record. Every length in an ISO record comes from the
// record itself, so nothing reads or writes a byte without asking one of these first.
#ifndef VTPAD_SIGUTILS_ISO_ISO_BYTES_H
#define VTPAD_SIGUTILS_ISO_ISO_BYTES_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "win_types.h"

class CIsoReader {
 public:
  explicit CIsoReader(std::span<const BYTE> bytes) noexcept : m_bytes(bytes) {}

  std::size_t Remaining() const noexcept { return m_bytes.size() - m_position; }
  std::size_t Position() const noexcept { return m_position; }
  bool Has(std::size_t n) const noexcept { return n <= Remaining(); }
  // The next n bytes; a record that ends early is refused as malformed (E_INVALIDARG
  // "pbtarrIsoData").
  const BYTE* Take(std::size_t n);
  BYTE TakeByte() { return *Take(1); }
  uint16_t TakeUInt16();

 private:
  std::span<const BYTE> m_bytes;
  std::size_t m_position = 0;
};

class CIsoWriter {
 public:
  explicit CIsoWriter(std::span<BYTE> bytes) noexcept : m_bytes(bytes) {}

  std::size_t Position() const noexcept { return m_position; }
  // Room for the next n bytes. The output is sized in advance, so running out means the size
  // computation and the writing disagree (E_UNEXPECTED).
  BYTE* Put(std::size_t n);
  void PutByte(BYTE value) { *Put(1) = value; }
  void PutUInt16(uint16_t value);
  void PutBytes(std::span<const BYTE> bytes);

 private:
  std::span<BYTE> m_bytes;
  std::size_t m_position = 0;
};

inline uint16_t LoadBigEndian16(const BYTE* p) noexcept { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline void StoreBigEndian16(BYTE* p, uint16_t value) noexcept {
  p[0] = static_cast<BYTE>(value >> 8);
  p[1] = static_cast<BYTE>(value);
}

#endif
