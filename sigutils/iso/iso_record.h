// An ISO/IEC 19794-7 signature/sign time series record as this system writes and reads it:
// header, channel descriptions, samples and, in the extended data, the vendor block.
#ifndef VTPAD_SIGUTILS_ISO_ISO_RECORD_H
#define VTPAD_SIGUTILS_ISO_ISO_RECORD_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "data/byte_buffer.h"
#include "iso/iso_channel_description.h"
#include "iso/iso_channels.h"
#include "iso/iso_sample.h"
#include "iso/iso_vendor_block.h"

class CIsoRecord {
 public:
  // What every record of this system begins with, and what its extended data begin with.
  static constexpr std::array<BYTE, 4> kFormatIdentifier = {'S', 'D', 'I', 0};
  static constexpr std::array<BYTE, 4> kVersion = {' ', '1', '0', 0};
  static constexpr std::array<BYTE, 4> kExtendedIdentifier = {'I', 'C', 'D', 0};
  static constexpr uint16_t kExtendedVersion = 1;
  static constexpr DWORD kMinimumSize = 15;
  // Identifier, version and channel inclusion field.
  static constexpr DWORD kHeaderSize = 10;
  // Zero byte, record flags and the 24-bit sample count after the descriptions.
  static constexpr DWORD kSampleHeaderSize = 5;
  static constexpr BYTE kExtendedDataFollows = 0x80;
  // Length field, "ICD", version and block count before the vendor block.
  static constexpr DWORD kExtendedHeaderSize = 10;
  static constexpr uint16_t kExtendedLengthWithoutCustomData = 119;
  static constexpr DWORD kLargestCustomData = 0xFFFF - kExtendedLengthWithoutCustomData;

  // "SDI", " 10", no channels, no samples, no vendor block.
  CIsoRecord();
  CIsoRecord(CIsoRecord&&) noexcept = default;
  CIsoRecord& operator=(CIsoRecord&&) noexcept = default;

  // Builds a record from its bytes. E_POINTER "pbtarrData" for no bytes or fewer than 15;
  // E_INVALIDARG "pbtarrIsoData" for a record that is not one of ours or ends early.
  static CIsoRecord Parse(const CByteBuffer* pIsoData);

  // Replaces pData's content with the record, allocated with its exact size. Custom data go
  // behind the vendor block and only when the record holds one; they must stay within
  // kLargestCustomData bytes (E_INVALIDARG "pCustomData") so the extended-data length is true.
  void Write(CByteBuffer* pData, const CByteBuffer* pCustomData, int32_t nCustomDataBlocks) const;

  uint16_t GetChannels() const noexcept { return m_wChannels; }
  bool IncludesChannel(uint16_t wChannel) const noexcept { return (m_wChannels & wChannel) != 0; }
  // E_INVALIDARG "wChannel" for anything but one of the sixteen channel bits.
  CIsoChDesc& GetChannelDescription(uint16_t wChannel);
  const CIsoChDesc& GetChannelDescription(uint16_t wChannel) const;
  // Includes the channel and gives it this scaling value.
  void SetScaling(uint16_t wChannel, float fValue);

  // Keeps existing samples of the same count; otherwise count fresh samples.
  void AllocateSamples(DWORD dwCount);
  DWORD GetSampleCount() const noexcept { return m_dwSampleCount; }
  std::span<CIsoSample> Samples() noexcept { return {m_pSamples.get(), m_pSamples ? m_dwSampleCount : 0}; }
  std::span<const CIsoSample> Samples() const noexcept {
    return {m_pSamples.get(), m_pSamples ? m_dwSampleCount : 0};
  }

  const IsoVendorBlock* GetVantorelData() const noexcept { return m_pVantorelData.get(); }
  // Checks length, identifier and version first: E_INVALIDARG "pVantorelData".
  void SetVantorelData(const IsoVendorBlock& block);

  const std::array<BYTE, 4>& GetFormatIdentifier() const noexcept { return m_formatIdentifier; }
  const std::array<BYTE, 4>& GetVersion() const noexcept { return m_version; }

 private:
  void ReadDescriptions(CIsoReader& reader);
  void ReadSamples(CIsoReader& reader, DWORD dwCount);
  void ReadExtendedData(CIsoReader& reader);
  DWORD SampleBytes() const noexcept;
  uint64_t WrittenSize(const CByteBuffer* pCustomData) const noexcept;
  void WriteExtendedData(CIsoWriter& writer, const CByteBuffer* pCustomData, int32_t nCustomDataBlocks) const;

  std::array<BYTE, 4> m_formatIdentifier;
  std::array<BYTE, 4> m_version;
  uint16_t m_wChannels = 0;
  std::unique_ptr<IsoVendorBlock> m_pVantorelData;
  std::array<std::unique_ptr<CIsoChDesc>, iso_channel::kCount> m_descriptions;
  std::unique_ptr<CIsoSample[]> m_pSamples;
  DWORD m_dwSampleCount = 0;
};

#endif
