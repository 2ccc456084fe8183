// An owned byte array with its size: every byte sequence that crosses the COM layer
// (SignData, ISO records, image files, custom data) travels in one.
#ifndef VTPAD_SIGUTILS_DATA_BYTE_BUFFER_H
#define VTPAD_SIGUTILS_DATA_BYTE_BUFFER_H

#include <memory>
#include <span>

#include "win_types.h"

class CByteBuffer {
 public:
  CByteBuffer() = default;
  CByteBuffer(CByteBuffer&& other) noexcept;
  CByteBuffer& operator=(CByteBuffer&& other) noexcept;
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;
  ~CByteBuffer() = default;

  // Refuses when the buffer already holds data, when n is 0 or when memory is short.
  bool Allocate(DWORD n);
  void Free() noexcept;
  // Copies length bytes (all Size() bytes when length is 0) to offset. Refuses when the buffer
  // is empty or the bytes would not fit behind offset.
  bool CopyIn(const void* source, DWORD length, DWORD offset = 0);

  BYTE* GetData() noexcept { return m_pData.get(); }
  const BYTE* GetData() const noexcept { return m_pData.get(); }
  DWORD GetSize() const noexcept { return m_dwSize; }
  bool IsEmpty() const noexcept { return !m_pData; }
  std::span<const BYTE> Bytes() const noexcept { return {m_pData.get(), m_dwSize}; }

 private:
  std::unique_ptr<BYTE[]> m_pData;
  DWORD m_dwSize = 0;
};

#endif
