/*
 * Builds an empty record, maps a channel bit to its description slot, and owns the record's
 * samples and vendor block. Bad channel bits and failed allocations are reported as CVTError.
 */
#include "iso/iso_record.h"

#include <new>

#include "data/vt_error.h"

namespace {

// Turns one channel bit into its slot in m_descriptions. Anything IndexOf rejects (a negative
// index) becomes E_INVALIDARG, so callers can index without further checks.
int channel_index(uint16_t wChannel) {
  const int index = iso_channel::IndexOf(wChannel);
  if (index < 0) throw CVTError(E_INVALIDARG, L"wChannel");
  return index;
}

}  // namespace

CIsoRecord::CIsoRecord() : m_formatIdentifier(kFormatIdentifier), m_version(kVersion) {
  for (int i = 0; i < iso_channel::kCount; ++i) {
    // Each slot gets the description kind that matches its channel's signedness. No slot is left
    // null, so both accessors may dereference.
    if (iso_channel::IsSigned(i)) {
      m_descriptions[i] = std::make_unique<CIsoChDescSigned>();
    } else {
      m_descriptions[i] = std::make_unique<CIsoChDescUnsigned>();
    }
  }
}

CIsoChDesc& CIsoRecord::GetChannelDescription(uint16_t wChannel) {
  return *m_descriptions[channel_index(wChannel)];
}

const CIsoChDesc& CIsoRecord::GetChannelDescription(uint16_t wChannel) const {
  return *m_descriptions[channel_index(wChannel)];
}

void CIsoRecord::SetScaling(uint16_t wChannel, float fValue) {
  // Looking the description up first means an invalid channel throws before m_wChannels changes.
  CIsoChDesc& description = GetChannelDescription(wChannel);
  m_wChannels |= wChannel;
  description.SetScaling(fValue);
}

void CIsoRecord::AllocateSamples(DWORD dwCount) {
  if (m_pSamples && m_dwSampleCount == dwCount) return;
  // The old samples and count are dropped before allocating. If allocation fails, the record is
  // left with no samples and a count of 0 rather than a stale pair.
  m_pSamples.reset();
  m_dwSampleCount = 0;
  m_pSamples.reset(new (std::nothrow) CIsoSample[dwCount]);
  if (!m_pSamples) throw CVTError(E_OUTOFMEMORY, L"m_pSamples");
  m_dwSampleCount = dwCount;
}

void CIsoRecord::SetVantorelData(const IsoVendorBlock& block) {
  if (!IsIsoVendorBlock(block)) throw CVTError(E_INVALIDARG, L"pVantorelData");
  // On allocation failure reset receives null and releases the previous block. A block that fails
  // the header check leaves the previous one in place.
  m_pVantorelData.reset(new (std::nothrow) IsoVendorBlock(block));
  if (!m_pVantorelData) throw CVTError(E_OUTOFMEMORY, L"m_pVantorelData");
}
