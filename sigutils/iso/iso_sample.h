// One sample of an ISO/IEC 19794-7 record: a stored 16-bit value for each of the sixteen
// channels, of which only the included ones travel.
#ifndef VTPAD_SIGUTILS_ISO_ISO_SAMPLE_H
#define VTPAD_SIGUTILS_ISO_ISO_SAMPLE_H

#include <array>
#include <cstdint>

#include "iso/iso_channels.h"
#include "iso/iso_number.h"

class CIsoSample {
 public:
  // Every channel holds 0: a stored 0x8000 on the signed ones.
  CIsoSample() noexcept {
    for (int i = 0; i < iso_channel::kCount; ++i) m_values[i] = iso_channel::IsSigned(i) ? CIsoInt16::kZero : 0;
  }

  uint16_t GetStored(int index) const noexcept { return m_values[index]; }
  void SetStored(int index, uint16_t stored) noexcept { m_values[index] = stored; }

  // The value as its channel's kind reads it; setting keeps the low 16 bits.
  int32_t GetValue(int index) const noexcept {
    return iso_channel::IsSigned(index) ? CIsoInt16::Decode(m_values[index]) : m_values[index];
  }
  void SetValue(int index, int32_t value) noexcept {
    m_values[index] = iso_channel::IsSigned(index) ? CIsoInt16::Encode(value) : static_cast<uint16_t>(value);
  }

 private:
  std::array<uint16_t, iso_channel::kCount> m_values;
};

#endif
