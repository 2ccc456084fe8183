// Reading an ISO record. Every length and count in it comes from outside, so each is checked
// against the bytes that are really there before anything is allocated or read.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "data/vt_error.h"
#include "iso/iso_record.h"

namespace {


[[noreturn]] void refuse() { throw CVTError(E_INVALIDARG, L"pbtarrIsoData"); }

// A signature needs both coordinates and some notion of time.
bool has_required_channels(uint16_t channels) {
  using namespace iso_channel;
  return (channels & kX) && (channels & kY) && (channels & (kT | kDT));
}

}  // namespace

CIsoRecord CIsoRecord::Parse(const CByteBuffer* pIsoData) {
  if (pIsoData == nullptr || pIsoData->IsEmpty() || pIsoData->GetSize() < kMinimumSize) {
    throw CVTError(E_POINTER, L"pbtarrData");
  }
  CIsoReader reader(pIsoData->Bytes());
  CIsoRecord record;
  std::memcpy(record.m_formatIdentifier.data(), reader.Take(4), 4);
  std::memcpy(record.m_version.data(), reader.Take(4), 4);
  record.m_wChannels = reader.TakeUInt16();
  if (record.m_formatIdentifier != CIsoRecord::kFormatIdentifier ||
      record.m_version != CIsoRecord::kVersion || !has_required_channels(record.m_wChannels)) {
    refuse();
  }

  record.ReadDescriptions(reader);
  if (reader.TakeByte() != 0) refuse();
  const BYTE flags = reader.TakeByte();
  const DWORD count = CIsoUInt24(reader.Take(3)).Get();
  record.ReadSamples(reader, count);
  if (flags & kExtendedDataFollows) record.ReadExtendedData(reader);
  return record;
}

void CIsoRecord::ReadDescriptions(CIsoReader& reader) {
  for (int i = 0; i < iso_channel::kCount; ++i) {
    if (m_wChannels & iso_channel::Bit(i)) m_descriptions[i]->Read(reader);
  }
}

void CIsoRecord::ReadSamples(CIsoReader& reader, DWORD dwCount) {
  // The count is checked against the bytes present before it sizes an allocation.
  const std::size_t sample_size = 2 * static_cast<std::size_t>(std::popcount(m_wChannels));
  if (dwCount > reader.Remaining() / sample_size) refuse();
  AllocateSamples(dwCount);
  for (CIsoSample& sample : Samples()) {
    for (int i = 0; i < iso_channel::kCount; ++i) {
      if (!(m_wChannels & iso_channel::Bit(i))) continue;
      const uint16_t stored = reader.TakeUInt16();
      if (m_descriptions[i]->TakesSamples()) sample.SetStored(i, stored);
    }
  }
}

// A malformed extended-data area is no error: the record is then read without its vendor
// block. A length beyond 119 means custom data follow the vendor block, which stays valid.
void CIsoRecord::ReadExtendedData(CIsoReader& reader) {
  if (!reader.Has(kExtendedHeaderSize)) return;
  const BYTE* header = reader.Take(kExtendedHeaderSize);
  const uint16_t length = LoadBigEndian16(header);
  if (length < kExtendedLengthWithoutCustomData || !reader.Has(length - (kExtendedHeaderSize - 2))) return;
  if (std::memcmp(header + 2, CIsoRecord::kExtendedIdentifier.data(), 4) != 0) return;
  if (LoadBigEndian16(header + 6) != CIsoRecord::kExtendedVersion) return;
  if (LoadBigEndian16(header + 8) < 1) return;
  const BYTE* block = reader.Take(kIsoVendorBlockSize);
  if (!IsIsoVendorBlock({block, kIsoVendorBlockSize})) return;
  m_pVantorelData.reset(new (std::nothrow) IsoVendorBlock);
  if (!m_pVantorelData) throw CVTError(E_OUTOFMEMORY, L"m_pVantorelData");
  std::copy_n(block, kIsoVendorBlockSize, m_pVantorelData->begin());
}
