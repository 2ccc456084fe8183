// Decimal texts of integers, as std::to_wstring writes them, without its trip through
// a formatted wide print for every number of every message.
#pragma once

#include <cstdint>
#include <type_traits>

#include "protocol/tstring.hpp"

namespace utilities {

tstring to_tstring(int64_t value);
tstring to_tstring(uint64_t value);

template <typename Integer>
  requires std::is_integral_v<Integer>
tstring to_tstring(Integer value) {
  if constexpr (std::is_signed_v<Integer>)
    return to_tstring(static_cast<int64_t>(value));
  else
    return to_tstring(static_cast<uint64_t>(value));
}

}  // namespace utilities
