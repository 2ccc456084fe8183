#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/tstring.hpp"

namespace utilities {

// RFC 4648 base64 in one line; empty for an empty list or a failure.
tstring encode_base64(const std::vector<uint8_t>& bytes);
// The bytes; empty for text that is not base64.
std::vector<uint8_t> decode_base64(std::wstring_view text);

}  // namespace utilities
