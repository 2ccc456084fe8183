// The payload of a close frame (RFC 6455, section 5.5.1) and the status codes the server sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace websocket::applications::vtpadserver {

// Close status codes of RFC 6455, section 7.4.1.
enum class close_status : uint16_t { protocol_error = 1002, policy_violation = 1008, message_too_big = 1009 };

// The status code in network byte order, then the reason; empty without a code.
std::vector<uint8_t> close_payload(std::optional<uint16_t> status, std::string_view reason = {});
std::vector<uint8_t> close_payload(close_status status, std::string_view reason);

}  // namespace websocket::applications::vtpadserver
