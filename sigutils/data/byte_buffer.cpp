/*
 * Implements the buffer's moves, its one-shot allocation and a bounds-checked copy. A buffer is
 * filled by Allocate and then CopyIn, and Free empties it so that Allocate can run again.
 */
#include "data/byte_buffer.h"

#include <cstring>
#include <new>
#include <utility>

// The moved-from buffer ends with no array and size 0, so it can be allocated afresh.
CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept
    : m_pData(std::move(other.m_pData)), m_dwSize(std::exchange(other.m_dwSize, 0)) {}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
  m_pData = std::move(other.m_pData);
  m_dwSize = std::exchange(other.m_dwSize, 0);
  return *this;
}

bool CByteBuffer::Allocate(DWORD n) {
  if (m_pData || n == 0) return false;
  m_pData.reset(new (std::nothrow) BYTE[n]);
  if (!m_pData) return false;
  m_dwSize = n;
  return true;
}

void CByteBuffer::Free() noexcept {
  m_pData.reset();
  m_dwSize = 0;
}

bool CByteBuffer::CopyIn(const void* source, DWORD length, DWORD offset) {
  if (!m_pData || source == nullptr) return false;
  // A length of 0 means the whole buffer, so it only succeeds at offset 0: with size 10 and offset
  // 2, the test 2 > 10 - 10 refuses it.
  if (length == 0) length = m_dwSize;
  // Checked here rather than trusted to the caller: a wrong offset would write past the data.
  if (length > m_dwSize || offset > m_dwSize - length) return false;
  std::memcpy(m_pData.get() + offset, source, length);
  return true;
}
