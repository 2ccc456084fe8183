// The big-endian numbers of an ISO/IEC 19794-7 record. Each holds its bytes in wire order, so
// writing one is a plain copy.
#ifndef VTPAD_SIGUTILS_ISO_ISO_NUMBER_H
#define VTPAD_SIGUTILS_ISO_ISO_NUMBER_H

#include <array>
#include <cstdint>

#include "win_types.h"

class CIsoNumber {
 public:
  virtual ~CIsoNumber() = default;
  virtual DWORD GetSize() const noexcept = 0;

  const BYTE* GetBytes() const noexcept { return m_bytes.data(); }
  // Copies GetSize() bytes out; E_POINTER "pBytes" for no destination.
  void Write(BYTE* pBytes) const;

 protected:
  CIsoNumber() = default;
  CIsoNumber(const CIsoNumber&) = default;
  CIsoNumber& operator=(const CIsoNumber&) = default;

  // Takes GetSize() bytes in wire order; E_POINTER "pBytes" for no bytes. Derived classes call
  // it from their own constructors, where GetSize() already means their size.
  void Load(const BYTE* pBytes);
  uint32_t GetRaw() const noexcept;
  void SetRaw(uint32_t value) noexcept;

 private:
  std::array<BYTE, 4> m_bytes{};
};

class CIsoUInt16 : public CIsoNumber {
 public:
  CIsoUInt16() = default;
  explicit CIsoUInt16(uint16_t value) noexcept { Set(value); }
  explicit CIsoUInt16(const BYTE* pBytes) { Load(pBytes); }
  DWORD GetSize() const noexcept override { return 2; }
  uint16_t Get() const noexcept { return static_cast<uint16_t>(GetRaw()); }
  void Set(uint16_t value) noexcept { SetRaw(value); }
};

// Stored as value + 0x8000, so a fresh one (stored 0x8000) means 0.
class CIsoInt16 : public CIsoNumber {
 public:
  static constexpr uint16_t kZero = 0x8000;

  CIsoInt16() noexcept { SetRaw(kZero); }
  explicit CIsoInt16(int32_t value) noexcept { Set(value); }
  explicit CIsoInt16(const BYTE* pBytes) { Load(pBytes); }
  DWORD GetSize() const noexcept override { return 2; }
  int32_t Get() const noexcept { return static_cast<int32_t>(GetRaw()) - kZero; }
  // Values outside -32768..32767 keep their low 16 bits.
  void Set(int32_t value) noexcept { SetRaw(Encode(value)); }
  uint16_t GetStored() const noexcept { return static_cast<uint16_t>(GetRaw()); }

  static uint16_t Encode(int32_t value) noexcept {
    return static_cast<uint16_t>(static_cast<uint32_t>(value) + kZero);
  }
  static int32_t Decode(uint16_t stored) noexcept { return static_cast<int32_t>(stored) - kZero; }
};

class CIsoUInt24 : public CIsoNumber {
 public:
  static constexpr DWORD kMax = 0xFFFFFF;

  CIsoUInt24() = default;
  explicit CIsoUInt24(const BYTE* pBytes) { Load(pBytes); }
  DWORD GetSize() const noexcept override { return 3; }
  DWORD Get() const noexcept { return GetRaw(); }
  // E_INVALIDARG "dwValue" above 0xFFFFFF.
  void Set(DWORD dwValue);
};

class CIsoUInt32 : public CIsoNumber {
 public:
  CIsoUInt32() = default;
  explicit CIsoUInt32(uint32_t value) noexcept { Set(value); }
  explicit CIsoUInt32(const BYTE* pBytes) { Load(pBytes); }
  DWORD GetSize() const noexcept override { return 4; }
  uint32_t Get() const noexcept { return GetRaw(); }
  void Set(uint32_t value) noexcept { SetRaw(value); }
};

// A 5-bit exponent over an 11-bit mantissa: (1 + M/2048) * 2^(E - 16), from 2^-16 to 65520.
class CIsoFloat16 : public CIsoNumber {
 public:
  static constexpr float kMin = 1.0f / 65536;
  static constexpr float kMax = 65520;

  CIsoFloat16() = default;
  // E_INVALIDARG "fValue" for a value the format cannot hold.
  explicit CIsoFloat16(float fValue) { Set(fValue); }
  explicit CIsoFloat16(const BYTE* pBytes) { Load(pBytes); }
  DWORD GetSize() const noexcept override { return 2; }
  float Get() const noexcept { return Decode(GetStored()); }
  void Set(float fValue) { SetRaw(Encode(fValue)); }
  uint16_t GetStored() const noexcept { return static_cast<uint16_t>(GetRaw()); }

  static uint16_t Encode(float fValue);
  static float Decode(uint16_t stored) noexcept;
};

#endif
