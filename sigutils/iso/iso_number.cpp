/*
 * Each number folds its first GetSize bytes, most significant first, into a value through GetRaw
 * and spreads one back through SetRaw. The subclasses range-check or encode values on top of
 * these.
 */
#include "iso/iso_number.h"

#include <cmath>
#include <cstring>

#include "data/vt_error.h"

void CIsoNumber::Write(BYTE* pBytes) const {
  if (pBytes == nullptr) throw CVTError(E_POINTER, L"pBytes");
  std::memcpy(pBytes, m_bytes.data(), GetSize());
}

void CIsoNumber::Load(const BYTE* pBytes) {
  if (pBytes == nullptr) throw CVTError(E_POINTER, L"pBytes");
  std::memcpy(m_bytes.data(), pBytes, GetSize());
}

uint32_t CIsoNumber::GetRaw() const noexcept {
  uint32_t value = 0;
  for (DWORD i = 0; i < GetSize(); ++i) value = value << 8 | m_bytes[i];
  return value;
}

void CIsoNumber::SetRaw(uint32_t value) noexcept {
  // Fills from the last byte backwards, so bits beyond GetSize bytes are dropped.
  for (DWORD i = GetSize(); i-- > 0; value >>= 8) m_bytes[i] = static_cast<BYTE>(value);
}

void CIsoUInt24::Set(DWORD dwValue) {
  if (dwValue > kMax) throw CVTError(E_INVALIDARG, L"dwValue");
  SetRaw(dwValue);
}

uint16_t CIsoFloat16::Encode(float fValue) {
  // Written so that NaN fails the test too.
  if (!(fValue >= kMin && fValue <= kMax)) throw CVTError(E_INVALIDARG, L"fValue");
  const double value = fValue;
  // Steps down from the top exponent until 2^exponent <= value; kMin = 2^-16 stops it at -16 at
  // worst.
  int exponent = 15;
  while (std::ldexp(1.0, exponent) > value) --exponent;
  // For example, 3.0 takes exponent 1 since 2 <= 3 < 4. Its mantissa is (1.5 - 1) * 2048 = 1024,
  // and it is stored as (1 + 16) * 2048 + 1024 = 35840.
  const double mantissa = std::floor((value / std::ldexp(1.0, exponent) - 1) * 2048 + 0.5);
  // A mantissa that rounds up to 2048 carries into the exponent, giving 2^(p+1) exactly;
  // below 65520 that never passes the top exponent.
  return static_cast<uint16_t>((exponent + 16) * 2048 + static_cast<int>(mantissa));
}

float CIsoFloat16::Decode(uint16_t stored) noexcept {
  const int exponent = stored >> 11;
  const int mantissa = stored & 0x7FF;
  return std::ldexp(1.0f + static_cast<float>(mantissa) / 2048, exponent - 16);
}
