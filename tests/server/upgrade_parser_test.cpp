#include <string>

#include <gtest/gtest.h>

#include "wire/upgrade_parser.hpp"

namespace vt = websocket::applications::vtpadserver;

namespace {

const std::string rfc_request =
    "GET /chat HTTP/1.1\r\n"
    "Host: server.example.com\r\n"
    "Upgrade: websocket\r\n"
    "Connection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Origin: http://example.com\r\n"
    "Sec-WebSocket-Protocol: chat, superchat\r\n"
    "Sec-WebSocket-Version: 13\r\n"
    "\r\n";

struct parsed {
  vt::http_request request;
  unsigned state = 0;
  vt::parse_outcome outcome{};
};

parsed parse(const std::string& text) {
  parsed p;
  p.outcome = vt::parse_request(p.request, p.state, text.data(), text.data() + text.size());
  return p;
}

}  // namespace

TEST(ServerUpgradeParser, RfcRequestParsesCompletely) {
  const parsed p = parse(rfc_request + "trailing");
  ASSERT_TRUE(bool(p.outcome.result));
  EXPECT_EQ(p.outcome.consumed, rfc_request.size()) << "bytes after the final LF are not consumed";
  EXPECT_EQ(p.request.method, "GET");
  EXPECT_EQ(p.request.target, "/chat");
  EXPECT_EQ(p.request.http_version_major, 1);
  EXPECT_EQ(p.request.http_version_minor, 1);
  ASSERT_EQ(p.request.headers.size(), 7u);
  EXPECT_EQ(p.request.headers[3].name, "Sec-WebSocket-Key");
  EXPECT_EQ(p.request.headers[3].value, "dGhlIHNhbXBsZSBub25jZQ==");
}

TEST(ServerUpgradeParser, ByteByByteGivesTheSameResult) {
  vt::http_request request;
  unsigned state = 0;
  for (std::size_t i = 0; i < rfc_request.size(); ++i) {
    const auto outcome = vt::parse_request(request, state, &rfc_request[i], &rfc_request[i] + 1);
    if (i + 1 < rfc_request.size()) {
      ASSERT_TRUE(boost::indeterminate(outcome.result)) << "at byte " << i;
    } else {
      EXPECT_TRUE(bool(outcome.result));
    }
  }
  const parsed whole = parse(rfc_request);
  EXPECT_EQ(request.headers.size(), whole.request.headers.size());
  EXPECT_EQ(request.headers.back().value, whole.request.headers.back().value);
  EXPECT_TRUE(boost::indeterminate(vt::parse_request(request, state, nullptr, nullptr).result));
}

TEST(ServerUpgradeParser, HeaderLineForms) {
  const parsed two_blanks = parse("GET / HTTP/1.1\r\nA:  x\r\n\r\n");
  ASSERT_TRUE(bool(two_blanks.outcome.result));
  EXPECT_EQ(two_blanks.request.headers[0].value, " x");

  const parsed continuation = parse("GET / HTTP/1.1\r\nA: one\r\n \t two\r\n\tthree\r\n\r\n");
  ASSERT_TRUE(bool(continuation.outcome.result));
  ASSERT_EQ(continuation.request.headers.size(), 1u);
  EXPECT_EQ(continuation.request.headers[0].value, "onetwothree");

  const parsed repeated = parse("GET / HTTP/1.1\r\nname: 1\r\nName: 2\r\n\r\n");
  ASSERT_TRUE(bool(repeated.outcome.result));
  EXPECT_EQ(repeated.request.headers[1].name, "Name");
}

TEST(ServerUpgradeParser, RejectsBytesOutOfPlace) {
  struct bad_case {
    const char* text;
    std::size_t failing_byte;  // 1-based position of the byte that decides
  };
  const bad_case cases[] = {
      {"GET  / HTTP/1.1\r\n", 6},         // second blank ends an empty target, then "H" expected
      {"GET / HTTP/1.1\r\nA:x\r\n", 19},  // no blank after the colon
      {"GET / HTTP/1.1\r\n cont\r\n", 17},  // continuation before the first header
      {"G\xC3T / HTTP/1.1\r\n", 2},       // non-ASCII in the method
      {"GET / HTTX/1.1\r\n", 10},
      {"GET / HTTP/.1\r\n", 12},
      {"GET / HTTP/1.\r\n", 14},
      {"GET / HTTP/1.1\n", 15},
      {"GET / HTTP/1.1\r\nA\x01: x\r\n", 18},
      {"GET / HTTP/1.1\r\n\rX", 18},
      {"GET /\x7f HTTP/1.1\r\n", 6},       // control character in the target
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.text);
    EXPECT_FALSE(bool(p.outcome.result)) << c.text;
    EXPECT_FALSE(boost::indeterminate(p.outcome.result)) << c.text;
    EXPECT_EQ(p.outcome.consumed, c.failing_byte) << c.text;
  }
}

TEST(ServerUpgradeParser, TargetTakesNonAsciiBytes) {
  const parsed p = parse("GET /\xC3\xA4 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(bool(p.outcome.result));
  EXPECT_EQ(p.request.target, "/\xC3\xA4");
}

TEST(ServerUpgradeParser, CharacterClasses) {
  EXPECT_TRUE(vt::is_control_char(0));
  EXPECT_TRUE(vt::is_control_char(31));
  EXPECT_TRUE(vt::is_control_char(127));
  EXPECT_FALSE(vt::is_control_char(-1));
  EXPECT_FALSE(vt::is_control_char(' '));
  for (char c : std::string("\t \"(),/:;<=>?@[\\]{}")) EXPECT_TRUE(vt::is_separator_char(c)) << int(c);
  for (char c : std::string("aZ09-_.!~")) EXPECT_FALSE(vt::is_separator_char(c)) << c;
  EXPECT_FALSE(vt::is_separator_char(-40));
}
