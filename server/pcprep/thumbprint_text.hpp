// How certificate hashes are written where people and other programs compare them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace websocket::applications::vtpadserver {

// Upper-case hexadecimal pairs joined by ':', as in "0A:FF:12"; empty for no bytes.
std::string thumbprint_text(std::span<const uint8_t> hash);

}  // namespace websocket::applications::vtpadserver
