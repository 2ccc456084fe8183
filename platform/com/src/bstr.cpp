// A BSTR points just past a 4-byte byte count and is followed by a zero unit, so it can be
// read as a zero-terminated UTF-16 text and still carry embedded zeros.
#include <cstdlib>
#include <cstring>

#include "win_oleauto.h"

namespace {

char* header_of(BSTR text) { return reinterpret_cast<char*>(text) - sizeof(uint32_t); }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  const uint64_t bytes = static_cast<uint64_t>(length) * sizeof(OLECHAR);
  if (bytes > 0x7FFFFFF0u) return nullptr;
  char* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const auto byte_count = static_cast<uint32_t>(bytes);
  std::memcpy(block, &byte_count, sizeof byte_count);
  BSTR result = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
  if (text != nullptr)
    std::memcpy(result, text, bytes);
  else
    std::memset(result, 0, bytes);
  result[length] = 0;
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(header_of(text));
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, header_of(text), sizeof bytes);
  return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
