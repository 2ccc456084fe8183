#include <string>

#include <boost/asio/buffer.hpp>
#include <gtest/gtest.h>

#include "wire/handshake.hpp"
#include "wire/upgrade_parser.hpp"

namespace vt = websocket::applications::vtpadserver;

namespace {

std::string flatten(const vt::http_reply& reply) {
  std::string text;
  for (const auto& buffer : vt::serialize_http_reply(reply))
    text.append(static_cast<const char*>(buffer.data()), buffer.size());
  return text;
}

vt::http_request request_with(const std::string& header_lines) {
  vt::http_request request;
  unsigned state = 0;
  const std::string text = "GET /chat HTTP/1.1\r\nHost: x\r\n" + header_lines + "\r\n";
  EXPECT_TRUE(bool(vt::parse_request(request, state, text.data(), text.data() + text.size()).result));
  return request;
}

}  // namespace

TEST(ServerHandshake, RfcExampleGivesItsAcceptValue) {
  const auto reply = vt::make_handshake_reply(request_with("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
  EXPECT_EQ(flatten(reply),
            "HTTP/1.1 101 Switching Protocols\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
            "\r\n");
}

TEST(ServerHandshake, MissingOrEmptyKeyGives400) {
  for (const char* lines : {"", "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n", "Sec-WebSocket-Key: \r\n",
                            "Sec-WebSocket-Key: \r\nSec-WebSocket-Key: abc\r\n"}) {
    const auto reply = vt::make_handshake_reply(request_with(lines));
    EXPECT_EQ(flatten(reply), "HTTP/1.1 400 Bad Request\r\n\r\n") << lines;
  }
  EXPECT_EQ(flatten(vt::bad_request_reply()), "HTTP/1.1 400 Bad Request\r\n\r\n");
}

TEST(ServerHandshake, StatusLines) {
  EXPECT_EQ(vt::status_line(101), "HTTP/1.1 101 Switching Protocols\r\n");
  EXPECT_EQ(vt::status_line(400), "HTTP/1.1 400 Bad Request\r\n");
  EXPECT_EQ(vt::status_line(200), "HTTP/1.1 500 Internal Server Error\r\n");
}

TEST(ServerHandshake, Sha1AndBase64MatchTheirStandards) {
  const auto digest = vt::sha1_digest("abc");  // FIPS 180-1, appendix A
  EXPECT_EQ(vt::base64_encode({digest.begin(), digest.end()}), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  // RFC 4648, section 10.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : vectors) EXPECT_EQ(vt::base64_encode({in.begin(), in.end()}), out) << in;
  EXPECT_EQ(vt::base64_encode({0xFF, 0xEF}), "/+8=");
}
