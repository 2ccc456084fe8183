// Writing an ISO record into a buffer of exactly its size.
#include <bit>
#include <limits>

#include "data/vt_error.h"
#include "data/hresults.h"
#include "iso/iso_record.h"

namespace {


// Null and empty custom data both count as 0 bytes, so no caller has to tell them apart.
DWORD custom_size(const CByteBuffer* pCustomData) noexcept {
  return pCustomData != nullptr && !pCustomData->IsEmpty() ? pCustomData->GetSize() : 0;
}

}  // namespace

// Every included channel occupies its 2 bytes in every sample, as the reader expects, even one
// whose description says its values are not to be taken.
DWORD CIsoRecord::SampleBytes() const noexcept { return 2 * static_cast<DWORD>(std::popcount(m_wChannels)); }

// Sizes the record in 64 bits: header and sample header, the sample bytes, each included
// description, and, with a vendor block, the extended header, the 111-byte block and the custom
// data. For example, three channels and 100 samples give 15 + 6*100 = 615 bytes plus the three
// descriptions.
uint64_t CIsoRecord::WrittenSize(const CByteBuffer* pCustomData) const noexcept {
  uint64_t size = kMinimumSize + uint64_t{SampleBytes()} * m_dwSampleCount;
  for (int i = 0; i < iso_channel::kCount; ++i) {
    if (m_wChannels & iso_channel::Bit(i)) size += m_descriptions[i]->GetSize();
  }
  if (m_pVantorelData) size += kExtendedHeaderSize + kIsoVendorBlockSize + custom_size(pCustomData);
  return size;
}

void CIsoRecord::Write(CByteBuffer* pData, const CByteBuffer* pCustomData, int32_t nCustomDataBlocks) const {
  if (pData == nullptr) throw CVTError(E_POINTER, L"pbtarrData");
  // These checks run before pData is freed, so a refused call leaves its content untouched.
  if (!m_pSamples || m_dwSampleCount == 0) throw CVTError(E_UNEXPECTED, L"No samples set!");
  if (m_wChannels == 0) throw CVTError(E_UNEXPECTED, L"No channels specified!");
  CIsoUInt24 count;
  count.Set(m_dwSampleCount);
  // The 16-bit extended-data length must describe the custom data truthfully.
  if (m_pVantorelData && custom_size(pCustomData) > kLargestCustomData) {
    throw CVTError(E_INVALIDARG, L"pCustomData");
  }
  // A size past the DWORD range is reported as out of memory instead of being truncated into a
  // short buffer.
  const uint64_t size = WrittenSize(pCustomData);
  if (size > std::numeric_limits<DWORD>::max()) throw CVTError(E_OUTOFMEMORY, L"pbtarrData");

  // The old content goes first, so if allocation fails pData is left empty.
  pData->Free();
  if (!pData->Allocate(static_cast<DWORD>(size))) throw CVTError(E_OUTOFMEMORY, L"pbtarrData");
  CIsoWriter writer({pData->GetData(), pData->GetSize()});
  writer.PutBytes(m_formatIdentifier);
  writer.PutBytes(m_version);
  writer.PutUInt16(m_wChannels);
  for (int i = 0; i < iso_channel::kCount; ++i) {
    if (m_wChannels & iso_channel::Bit(i)) m_descriptions[i]->Write(writer);
  }
  writer.PutByte(0);
  // The 0x80 flag is set exactly when WriteExtendedData runs below, which is what ReadExtendedData
  // keys on.
  writer.PutByte(m_pVantorelData ? kExtendedDataFollows : 0);
  count.Write(writer.Put(count.GetSize()));
  for (const CIsoSample& sample : Samples()) {
    for (int i = 0; i < iso_channel::kCount; ++i) {
      // Channels go in ascending bit order within each sample, the order ReadSamples takes them
      // in.
      if (m_wChannels & iso_channel::Bit(i)) writer.PutUInt16(sample.GetStored(i));
    }
  }
  if (m_pVantorelData) WriteExtendedData(writer, pCustomData, nCustomDataBlocks);
}

void CIsoRecord::WriteExtendedData(CIsoWriter& writer, const CByteBuffer* pCustomData,
                                   int32_t nCustomDataBlocks) const {
  const DWORD custom = custom_size(pCustomData);
  // The length excludes its own two bytes: 4 + 2 + 2 + 111 = 119, plus the custom data, which
  // Write has kept within 0xFFFF in total.
  writer.PutUInt16(static_cast<uint16_t>(kExtendedLengthWithoutCustomData + custom));
  writer.PutBytes(CIsoRecord::kExtendedIdentifier);
  writer.PutUInt16(CIsoRecord::kExtendedVersion);
  // The custom blocks count only when custom data are present, so nCustomDataBlocks is otherwise
  // ignored. For example, 2 custom blocks give 3 in all; the value is cut to 16 bits.
  const uint32_t blocks = custom > 0 ? 1 + static_cast<uint32_t>(nCustomDataBlocks) : 1;
  writer.PutUInt16(static_cast<uint16_t>(blocks));
  writer.PutBytes(*m_pVantorelData);
  if (custom > 0) writer.PutBytes(pCustomData->Bytes());
}
