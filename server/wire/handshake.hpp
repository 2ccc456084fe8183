// The opening handshake reply (RFC 6455, section 4.2.2) and its serialisation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>

#include "wire/http_message.hpp"

namespace websocket::applications::vtpadserver {

// 101 with Upgrade, Connection and Sec-WebSocket-Accept when the request carries a
// non-empty "Sec-WebSocket-Key" (exact name), else 400 without headers.
http_reply make_handshake_reply(const http_request& request);
http_reply bad_request_reply();

// The status line, CRLF included: 101, 400, and 500 for any other code.
const std::string& status_line(int status);

// Buffers that point into `reply` and the status lines; `reply` must outlive the write.
std::vector<boost::asio::const_buffer> serialize_http_reply(const http_reply& reply);

std::array<uint8_t, 20> sha1_digest(const std::string& text);
std::string base64_encode(const std::vector<uint8_t>& bytes);

}  // namespace websocket::applications::vtpadserver
