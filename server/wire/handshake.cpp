/*
 * Builds the server's opening handshake reply from a parsed upgrade request and turns it into
 * gather buffers. The accept value is the SHA-1 of the client key joined with the fixed GUID,
 * encoded as base64. Each header is written as name, colon and space, value and CRLF, and a bare
 * CRLF ends the head.
 */
#include "wire/handshake.hpp"

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <boost/uuid/detail/sha1.hpp>

namespace websocket::applications::vtpadserver {

namespace {

constexpr const char* key_header = "Sec-WebSocket-Key";
constexpr const char* accept_guid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// These arrays have no terminating zero, so boost::asio::buffer covers just their two bytes.
constexpr const char name_value_separator[] = {':', ' '};
constexpr const char crlf[] = {'\r', '\n'};

}  // namespace

// With no headers, serialize_http_reply writes only the status line and the empty line.
http_reply bad_request_reply() { return http_reply{400, {}}; }

http_reply make_handshake_reply(const http_request& request) {
  for (const auto& header : request.headers) {
    // The name is compared exactly, case included.
    if (header.name != key_header) continue;
    // Only the first key header counts; an empty one makes the request bad.
    if (header.value.empty()) return bad_request_reply();
    // The key is used as received, with no trimming.
    const auto digest = sha1_digest(header.value + accept_guid);
    http_reply reply{101, {}};
    reply.headers.push_back({"Upgrade", "websocket"});
    reply.headers.push_back({"Connection", "Upgrade"});
    reply.headers.push_back({"Sec-WebSocket-Accept", base64_encode({digest.begin(), digest.end()})});
    return reply;
  }
  return bad_request_reply();
}

// The lines are static, so buffers that point at them stay valid after the call.
const std::string& status_line(int status) {
  static const std::string switching_protocols = "HTTP/1.1 101 Switching Protocols\r\n";
  static const std::string bad_request = "HTTP/1.1 400 Bad Request\r\n";
  static const std::string internal_server_error = "HTTP/1.1 500 Internal Server Error\r\n";
  switch (status) {
    case 101: return switching_protocols;
    case 400: return bad_request;
    default: return internal_server_error;
  }
}

std::vector<boost::asio::const_buffer> serialize_http_reply(const http_reply& reply) {
  std::vector<boost::asio::const_buffer> buffers;
  // One buffer for the status line, four per header and one for the closing CRLF.
  buffers.reserve(2 + 4 * reply.headers.size());
  buffers.push_back(boost::asio::buffer(status_line(reply.status)));
  for (const auto& header : reply.headers) {
    buffers.push_back(boost::asio::buffer(header.name));
    buffers.push_back(boost::asio::buffer(name_value_separator));
    buffers.push_back(boost::asio::buffer(header.value));
    buffers.push_back(boost::asio::buffer(crlf));
  }
  buffers.push_back(boost::asio::buffer(crlf));
  return buffers;
}

// Boost gives five 32-bit words; each is split high byte first, giving the 20 bytes in SHA-1's
// byte order.
std::array<uint8_t, 20> sha1_digest(const std::string& text) {
  boost::uuids::detail::sha1 sha;
  sha.process_bytes(text.data(), text.size());
  boost::uuids::detail::sha1::digest_type words;
  sha.get_digest(words);
  std::array<uint8_t, 20> digest{};
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
  return digest;
}

std::string base64_encode(const std::vector<uint8_t>& bytes) {
  using namespace boost::archive::iterators;
  using encoder = base64_from_binary<transform_width<std::vector<uint8_t>::const_iterator, 6, 8>>;
  // Example: 20 bytes give 27 characters and leave a remainder of 2, so one '=' makes 28.
  std::string text(encoder(bytes.begin()), encoder(bytes.end()));
  // The iterators fill the last group with zero bits but leave the padding to us.
  text.append((3 - bytes.size() % 3) % 3, '=');
  return text;
}

}  // namespace websocket::applications::vtpadserver
