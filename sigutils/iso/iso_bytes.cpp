/*
 * Take and Put compare the requested length with what remains before moving the position. The
 * position therefore never passes the end, and each refusal throws before any byte is read or
 * written.
 */
#include "iso/iso_bytes.h"

#include <cstring>

#include "data/vt_error.h"
#include "data/hresults.h"

const BYTE* CIsoReader::Take(std::size_t n) {
  if (!Has(n)) throw CVTError(E_INVALIDARG, L"pbtarrIsoData");
  const BYTE* p = m_bytes.data() + m_position;
  m_position += n;
  return p;
}

uint16_t CIsoReader::TakeUInt16() { return LoadBigEndian16(Take(2)); }

BYTE* CIsoWriter::Put(std::size_t n) {
  // Compared with what remains rather than with position + n, so a huge n cannot wrap past the
  // check.
  if (n > m_bytes.size() - m_position) throw CVTError(E_UNEXPECTED, L"pbtarrData");
  BYTE* p = m_bytes.data() + m_position;
  m_position += n;
  return p;
}

void CIsoWriter::PutUInt16(uint16_t value) { StoreBigEndian16(Put(2), value); }

void CIsoWriter::PutBytes(std::span<const BYTE> bytes) {
  if (bytes.empty()) return;
  std::memcpy(Put(bytes.size()), bytes.data(), bytes.size());
}
