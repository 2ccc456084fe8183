// Network byte order of the 64-bit extended length.
#pragma once

#include <bit>
#include <cstdint>

namespace websocket::applications::vtpadserver {

constexpr uint64_t byte_swap_64(uint64_t value) {
  uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((value >> (8 * i)) & 0xFF);
  return swapped;
}

// The value of 8 bytes kept in arrival (big-endian) order.
constexpr uint64_t from_big_endian(uint64_t stored) {
  return std::endian::native == std::endian::big ? stored : byte_swap_64(stored);
}

}  // namespace websocket::applications::vtpadserver
