// The driver's two-call byte outputs (signature data, images, certificates): a first call with a
// null buffer gives the size, a second fills a buffer of that size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace websocket::applications::vtpadserver {

// `read(buffer, &size)` is called as the driver's function would be. Gives the code of the
// second call, or the failure that ended the exchange: -85 when the driver has no bytes (a
// negative size is as empty as 0). `bytes` keeps only what the second call says it wrote.
template <class Read>
int32_t read_driver_bytes(Read read, std::vector<uint8_t>& bytes) {
  int32_t size = 0;
  int32_t code = read(nullptr, &size);
  if (code < 0) return code;
  if (size <= 0) return -85;
  bytes.assign(static_cast<std::size_t>(size), 0);
  code = read(bytes.data(), &size);
  if (code < 0) return code;
  bytes.resize(static_cast<std::size_t>(std::clamp<int32_t>(size, 0, static_cast<int32_t>(bytes.size()))));
  return code;
}

}  // namespace websocket::applications::vtpadserver
