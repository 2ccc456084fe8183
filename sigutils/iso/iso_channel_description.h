// One channel description of an ISO/IEC 19794-7 record: a preamble byte that announces which
// values follow, then those values, 2 bytes each.
#ifndef VTPAD_SIGUTILS_ISO_ISO_CHANNEL_DESCRIPTION_H
#define VTPAD_SIGUTILS_ISO_ISO_CHANNEL_DESCRIPTION_H

#include <optional>

#include "iso/iso_bytes.h"
#include "iso/iso_number.h"

class CIsoChDesc {
 public:
  static constexpr BYTE kHasScaling = 0x80;
  static constexpr BYTE kHasMinValue = 0x40;
  static constexpr BYTE kHasMaxValue = 0x20;
  static constexpr BYTE kHasMeanValue = 0x10;
  static constexpr BYTE kHasDeviation = 0x08;
  // The channel's sample values are not to be taken (they still occupy their 2 bytes).
  static constexpr BYTE kSkipSamples = 0x04;

  CIsoChDesc() = default;
  virtual ~CIsoChDesc() = default;
  CIsoChDesc(const CIsoChDesc&) = delete;
  CIsoChDesc& operator=(const CIsoChDesc&) = delete;

  BYTE GetPreamble() const noexcept { return m_bPreamble; }
  bool TakesSamples() const noexcept { return (m_bPreamble & kSkipSamples) == 0; }

  const CIsoFloat16* GetScalingValue() const noexcept { return m_pScalingValue ? &*m_pScalingValue : nullptr; }
  // Creates or overwrites the scaling value; E_INVALIDARG "fValue" when it cannot be held.
  void SetScaling(float fValue);

  // Getters give 0 for an absent value; setters create the value and set its preamble bit.
  virtual int32_t GetMinValue() const { return 0; }
  virtual void SetMinValue(int32_t) {}
  virtual int32_t GetMaxValue() const { return 0; }
  virtual void SetMaxValue(int32_t) {}
  virtual int32_t GetMeanValue() const { return 0; }
  virtual void SetMeanValue(int32_t) {}
  virtual int32_t GetDeviation() const { return 0; }
  virtual void SetDeviation(int32_t) {}
  virtual DWORD GetSize() const;
  virtual void Write(CIsoWriter& writer) const;
  // Takes the preamble and the values it announces; values it does not announce are dropped.
  virtual void Read(CIsoReader& reader);

 protected:
  BYTE m_bPreamble = 0;
  std::optional<CIsoFloat16> m_pScalingValue;
};

// The kinds with values; TNumber decides how a value is stored (CIsoInt16 or CIsoUInt16).
template <typename TNumber>
class CIsoChDescValues : public CIsoChDesc {
 public:
  int32_t GetMinValue() const override { return Value(m_pMinValue); }
  void SetMinValue(int32_t nValue) override { Store(m_pMinValue, nValue, kHasMinValue); }
  int32_t GetMaxValue() const override { return Value(m_pMaxValue); }
  void SetMaxValue(int32_t nValue) override { Store(m_pMaxValue, nValue, kHasMaxValue); }
  int32_t GetMeanValue() const override { return Value(m_pMeanValue); }
  void SetMeanValue(int32_t nValue) override { Store(m_pMeanValue, nValue, kHasMeanValue); }
  int32_t GetDeviation() const override { return Value(m_pDeviation); }
  void SetDeviation(int32_t nValue) override { Store(m_pDeviation, nValue, kHasDeviation); }

  DWORD GetSize() const override {
    DWORD size = CIsoChDesc::GetSize();
    for (const auto* value : {&m_pMinValue, &m_pMaxValue, &m_pMeanValue, &m_pDeviation}) {
      if (*value) size += 2;
    }
    return size;
  }

  void Write(CIsoWriter& writer) const override {
    CIsoChDesc::Write(writer);
    for (const auto* value : {&m_pMinValue, &m_pMaxValue, &m_pMeanValue, &m_pDeviation}) {
      if (*value) (*value)->Write(writer.Put(2));
    }
  }

  void Read(CIsoReader& reader) override {
    CIsoChDesc::Read(reader);
    ReadValue(reader, m_pMinValue, kHasMinValue);
    ReadValue(reader, m_pMaxValue, kHasMaxValue);
    ReadValue(reader, m_pMeanValue, kHasMeanValue);
    ReadValue(reader, m_pDeviation, kHasDeviation);
  }

 private:
  static int32_t Value(const std::optional<TNumber>& value) noexcept { return value ? value->Get() : 0; }

  void Store(std::optional<TNumber>& value, int32_t nValue, BYTE bit) {
    if (!value) value.emplace();
    value->Set(static_cast<decltype(value->Get())>(nValue));
    m_bPreamble |= bit;
  }

  void ReadValue(CIsoReader& reader, std::optional<TNumber>& value, BYTE bit) {
    if (m_bPreamble & bit) {
      value.emplace(reader.Take(2));
    } else {
      value.reset();
    }
  }

  std::optional<TNumber> m_pMinValue;
  std::optional<TNumber> m_pMaxValue;
  std::optional<TNumber> m_pMeanValue;
  std::optional<TNumber> m_pDeviation;
};

// X, Y, VX, VY, AX, AY, S, TX, TY: values stored as value + 0x8000.
class CIsoChDescSigned final : public CIsoChDescValues<CIsoInt16> {};

// Z, T, DT, F, A, E, R: values stored as given (low 16 bits).
class CIsoChDescUnsigned final : public CIsoChDescValues<CIsoUInt16> {};

#endif
