/*
 * Writes a hash as colon-separated upper-case hex pairs.
 */
#include "pcprep/thumbprint_text.hpp"

namespace websocket::applications::vtpadserver {

std::string thumbprint_text(std::span<const uint8_t> hash) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : hash) {
    if (!text.empty()) text += ':';
    // High nibble first, so byte 0x0A becomes "0A".
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

}  // namespace websocket::applications::vtpadserver
