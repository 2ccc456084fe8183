/*
 * Builds close-frame payloads as two status bytes, high byte first, followed by the reason's bytes
 * unchanged; the enum overload forwards its numeric code to the optional one.
 */
#include "wire/close_payload.hpp"

#include <algorithm>

namespace websocket::applications::vtpadserver {

std::vector<uint8_t> close_payload(std::optional<uint16_t> status, std::string_view reason) {
  std::vector<uint8_t> payload;
  // Without a code the reason is dropped too.
  if (!status) return payload;
  payload.resize(2 + reason.size());
  // Example: 1009 is 0x03F1, giving the bytes 0x03 and 0xF1.
  payload[0] = static_cast<uint8_t>(*status >> 8);
  payload[1] = static_cast<uint8_t>(*status);
  std::copy(reason.begin(), reason.end(), payload.begin() + 2);
  return payload;
}

std::vector<uint8_t> close_payload(close_status status, std::string_view reason) {
  return close_payload(std::optional<uint16_t>(static_cast<uint16_t>(status)), reason);
}

}  // namespace websocket::applications::vtpadserver
