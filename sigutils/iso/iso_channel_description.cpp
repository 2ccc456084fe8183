/*
 * The presence of a scaling value decides the size and what is written. On reading, the preamble's
 * scaling bit decides whether two more bytes are taken.
 */
#include "iso/iso_channel_description.h"

void CIsoChDesc::SetScaling(float fValue) {
  // Encoded first, so a refused value leaves both the preamble and the old scaling unchanged.
  const CIsoFloat16 scaling(fValue);
  m_pScalingValue = scaling;
  m_bPreamble |= kHasScaling;
}

DWORD CIsoChDesc::GetSize() const { return m_pScalingValue ? 3 : 1; }

void CIsoChDesc::Write(CIsoWriter& writer) const {
  writer.PutByte(m_bPreamble);
  if (m_pScalingValue) m_pScalingValue->Write(writer.Put(2));
}

void CIsoChDesc::Read(CIsoReader& reader) {
  m_bPreamble = reader.TakeByte();
  if (m_bPreamble & kHasScaling) {
    m_pScalingValue.emplace(reader.Take(2));
  } else {
    m_pScalingValue.reset();
  }
}
