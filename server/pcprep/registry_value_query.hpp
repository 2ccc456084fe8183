// Reading a registry value whose size may change between asking for it and reading it.
#pragma once

#include <algorithm>
#include <vector>

#include "win_registry.h"

namespace websocket::applications::vtpadserver {

// `read(type, data, size)` behaves as RegQueryValueExW for one value. Returns its result code;
// on success `buffer` holds exactly the bytes of the last read.
template <class Read>
LSTATUS query_registry_value(Read read, std::vector<BYTE>& buffer, DWORD& type) {
  DWORD size = 0;
  if (LSTATUS status = read(&type, nullptr, &size); status != ERROR_SUCCESS) return status;
  buffer.assign(size, 0);
  if (size == 0) return ERROR_SUCCESS;
  for (;;) {
    size = static_cast<DWORD>(buffer.size());
    const LSTATUS status = read(&type, buffer.data(), &size);
    if (status == ERROR_SUCCESS) break;
    if (status != ERROR_MORE_DATA) return status;
    // The value grew: leave some room in case it keeps growing.
    buffer.assign(size + std::max<DWORD>(size / 4, 1), 0);
  }
  buffer.resize(size);
  return ERROR_SUCCESS;
}

}  // namespace websocket::applications::vtpadserver
