/*
 * Checks the WebSocket frame codec against RFC 6455 framing: the parser that fills a dataframe
 * from wire bytes, and the header writer that emits a server frame as buffers ahead of its
 * payload. The parser runs in bulk, or one byte at a time with a state counter the caller keeps
 * between calls. Round trips take the writer's output, sometimes turned into a masked client
 * frame, back through both parser paths, which must agree on the bytes consumed and the payload.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wire/byte_order.hpp"
#include "wire/frame_header.hpp"
#include "wire/frame_parser.hpp"

namespace vt = websocket::applications::vtpadserver;
using bytes = std::vector<uint8_t>;

namespace {

// Holds one parse's frame, its state counter starting at zero for a fresh frame, and the outcome
// with its result and consumed count.
struct parsed {
  vt::dataframe frame;
  unsigned state = 0;
  vt::parse_outcome outcome{};
};

parsed parse(const bytes& wire) {
  parsed p;
  p.outcome = vt::parse_dataframe(p.frame, p.state, wire.data(), wire.data() + wire.size());
  return p;
}

// Byte by byte through the state machine, to check the bulk path against it.
boost::tribool parse_bytewise(vt::dataframe& frame, const bytes& wire, std::size_t& consumed) {
  // The result stays indeterminate while the frame is incomplete; the first true or false ends the
  // loop, and consumed is left at the bytes read so far.
  unsigned state = 0;
  for (consumed = 0; consumed < wire.size();) {
    const auto result = vt::ws_frame_parser(frame, state, wire[consumed++]);
    if (!boost::indeterminate(result)) return result;
  }
  return boost::indeterminate;
}

// Joins the header and payload buffers into one byte vector so they can be compared with the
// expected wire bytes.
bytes flatten(const std::vector<boost::asio::const_buffer>& buffers) {
  bytes out;
  for (const auto& b : buffers) out.insert(out.end(), static_cast<const uint8_t*>(b.data()),
                                           static_cast<const uint8_t*>(b.data()) + b.size());
  return out;
}

}  // namespace

TEST(ServerFrameParser, RfcMaskedAndUnmaskedExamples) {
  // RFC 6455, section 5.7: a single-frame masked text message "Hello".
  const parsed masked = parse({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58, 0xFF});
  ASSERT_TRUE(bool(masked.outcome.result));
  // Eleven of the twelve bytes are taken (2 header, 4 key, 5 payload); the trailing 0xFF belongs
  // to a next frame.
  EXPECT_EQ(masked.outcome.consumed, 11u);
  EXPECT_EQ(std::string(masked.frame.payload.begin(), masked.frame.payload.end()), "Hello");
  EXPECT_EQ(masked.frame.fin, 1);
  EXPECT_EQ(masked.frame.type, vt::dataframe::text_frame);
  EXPECT_EQ(vt::wire_length(masked.frame), 11u);

  // 0x01 has the FIN bit clear and the text opcode, and 0x03 is an unmasked length of 3, so the
  // whole frame is 2 + 3 = 5 bytes.
  const parsed first_fragment = parse({0x01, 0x03, 0x61, 0x62, 0x63});
  ASSERT_TRUE(bool(first_fragment.outcome.result));
  EXPECT_EQ(first_fragment.frame.fin, 0);
  EXPECT_EQ(first_fragment.frame.payload, (bytes{0x61, 0x62, 0x63}));
  EXPECT_EQ(vt::wire_length(first_fragment.frame), 5u);
}

TEST(ServerFrameParser, EveryOpcodeMapsToItsKind) {
  // Opcodes 0 to 2 keep their value, 8, 9 and 10 become kinds 3, 4 and 5, and every other opcode
  // becomes kind 6.
  const int kinds[16] = {0, 1, 2, 6, 6, 6, 6, 6, 3, 4, 5, 6, 6, 6, 6, 6};
  for (uint8_t opcode = 0; opcode < 16; ++opcode) {
    const parsed p = parse({static_cast<uint8_t>(0x80 | opcode), 0x01, 0x00});
    EXPECT_EQ(p.frame.type, kinds[opcode]) << int(opcode);
  }
  const parsed reserved_bits = parse({0xF1, 0x00});
  EXPECT_EQ(reserved_bits.frame.type, vt::dataframe::text_frame);
  EXPECT_EQ(reserved_bits.frame.fin, 1);
}

TEST(ServerFrameParser, EmptyFramesCompleteOnceTheirLengthIsKnown) {
  struct empty_case {
    bytes wire;
    std::size_t consumed;
    uint64_t wire_length;
  };
  const empty_case cases[] = {
      {{0x89, 0x80, 1, 2, 3, 4}, 2, 6},                   // masked empty ping: key not read
      {{0x81, 0x00, 0x81}, 2, 2},
      {{0x81, 0x7E, 0x00, 0x00, 0x81}, 4, 4},             // 16-bit length 0
      {{0x81, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 10, 14},  // masked 64-bit length 0
  };
  // In the last case 0xFF is the mask bit plus length marker 127, so 8 length bytes follow: 10
  // bytes are consumed, and the frame is 14 on the wire once the 4-byte key is counted.
  for (const auto& c : cases) {
    const parsed p = parse(c.wire);
    EXPECT_TRUE(bool(p.outcome.result));
    EXPECT_EQ(p.outcome.consumed, c.consumed);
    EXPECT_TRUE(p.frame.payload.empty());
    EXPECT_EQ(vt::wire_length(p.frame), c.wire_length);
  }
}

TEST(ServerFrameParser, LengthFormsAndBulkPathAgreeWithBytewise) {
  // Sizes on each side of 125/126 and 65535/65536 exercise the 7-bit, 16-bit and 64-bit length
  // forms.
  for (const std::size_t n : {1u, 125u, 126u, 300u, 65535u, 65536u, 70000u}) {
    for (const bool masked : {false, true}) {
      vt::dataframe out;
      out.payload.resize(n);
      for (std::size_t i = 0; i < n; ++i) out.payload[i] = static_cast<uint8_t>(i * 7);
      bytes wire = flatten(vt::ws_frame_header(out));
      if (masked) {  // turn the server's header into a client's masked frame
        const uint8_t key[4] = {0xA1, 0x02, 0x53, 0xF4};
        wire[1] |= 0x80;
        // The header is whatever precedes the payload, so the key is inserted right after it and
        // each payload byte is XORed with key[i % 4].
        const std::size_t header = wire.size() - n;
        wire.insert(wire.begin() + static_cast<std::ptrdiff_t>(header), key, key + 4);
        for (std::size_t i = 0; i < n; ++i) wire[header + 4 + i] ^= key[i % 4];
      }
      wire.push_back(0x42);  // the start of a next frame is not consumed

      const parsed bulk = parse(wire);
      ASSERT_TRUE(bool(bulk.outcome.result)) << n;
      EXPECT_EQ(bulk.outcome.consumed, wire.size() - 1) << n;
      EXPECT_EQ(bulk.frame.payload, out.payload) << n;
      EXPECT_EQ(vt::declared_payload_length(bulk.frame), n);
      EXPECT_EQ(vt::wire_length(bulk.frame), wire.size() - 1);

      vt::dataframe bytewise;
      std::size_t consumed = 0;
      ASSERT_TRUE(bool(parse_bytewise(bytewise, wire, consumed)));
      EXPECT_EQ(consumed, bulk.outcome.consumed);
      EXPECT_EQ(bytewise.payload, bulk.frame.payload);
    }
  }
}

// The state counter carries over between calls, so feeding one byte per call completes the frame
// only at the eleventh byte.
TEST(ServerFrameParser, SplitFrameCompletesWithTheLastByte) {
  const bytes wire = {0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58};
  vt::dataframe frame;
  unsigned state = 0;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const auto outcome = vt::parse_dataframe(frame, state, &wire[i], &wire[i] + 1);
    EXPECT_EQ(bool(outcome.result), i + 1 == wire.size());
    EXPECT_EQ(boost::indeterminate(outcome.result), i + 1 < wire.size());
  }
  EXPECT_EQ(std::string(frame.payload.begin(), frame.payload.end()), "Hello");
}

TEST(ServerFrameParser, ResetKeepsCapacity) {
  vt::dataframe frame;
  frame.fin = 0;
  frame.type = 4;
  frame.mask = 1;
  frame.len7 = 127;
  frame.len64 = 9;
  frame.masking_key = {1, 2, 3, 4};
  frame.payload.assign(10, 1);
  const auto capacity = frame.payload.capacity();
  // Reset returns fin to 1 and the kind to text, zeroes the length fields and the key, and empties
  // the payload without giving up its storage.
  vt::reset_dataframe(frame);
  EXPECT_EQ(frame.fin, 1);
  EXPECT_EQ(frame.type, 1);
  EXPECT_EQ(frame.mask + frame.len7 + frame.len16 + frame.len64, 0u);
  EXPECT_EQ(frame.masking_key, (std::array<uint8_t, 4>{}));
  EXPECT_TRUE(frame.payload.empty());
  EXPECT_EQ(frame.payload.capacity(), capacity);
}

TEST(ServerFrameHeader, LengthFormsForEachPayloadSize) {
  struct header_case {
    std::size_t n;
    bytes header;
  };
  // 70000 is 0x11170, written as eight big-endian bytes ending 0x01, 0x11, 0x70; 126 and 65535
  // still fit the 16-bit form.
  const header_case cases[] = {
      {0, {0x81, 0}},
      {125, {0x81, 125}},
      {126, {0x81, 126, 0x00, 0x7E}},
      {65535, {0x81, 126, 0xFF, 0xFF}},
      {65536, {0x81, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
      {70000, {0x81, 127, 0, 0, 0, 0, 0, 1, 0x11, 0x70}},
  };
  for (const auto& c : cases) {
    vt::dataframe frame;
    frame.payload.assign(c.n, 'x');
    const auto buffers = vt::ws_frame_header(frame);
    const bytes wire = flatten(buffers);
    ASSERT_EQ(wire.size(), c.header.size() + c.n) << c.n;
    EXPECT_EQ(bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(c.header.size())), c.header) << c.n;
    if (c.n > 0) {
      EXPECT_EQ(buffers.back().data(), frame.payload.data()) << "the payload is not copied";
    }
    // The contiguous encoder, called with 1, 1 and the size, must give the same header bytes as
    // the buffer form.
    const auto contiguous = vt::encode_frame_header(1, 1, c.n);
    EXPECT_EQ(bytes(contiguous.bytes.begin(), contiguous.bytes.begin() + static_cast<std::ptrdiff_t>(contiguous.size)),
              c.header);
  }
}

// Kinds 3, 4 and 5 map back to opcodes 8, 9 and 10, kind 9 and kind -1 both give opcode 15, and
// fin sets the top bit.
TEST(ServerFrameHeader, FirstByteFromFinAndKind) {
  const struct {
    uint8_t fin;
    int32_t type;
    uint8_t first;
  } cases[] = {{1, 4, 0x89}, {1, 9, 0x8F}, {0, 0, 0x00}, {1, 3, 0x88}, {1, 5, 0x8A}, {0, 2, 0x02}, {1, -1, 0x8F}};
  for (const auto& c : cases) {
    vt::dataframe frame;
    frame.fin = c.fin;
    frame.type = c.type;
    frame.header_byte = 0x7F;  // left over from an earlier write: must not leak into the header
    EXPECT_EQ(flatten(vt::ws_frame_header(frame))[0], c.first) << c.type;
  }
}

TEST(ServerFrameHeader, ByteSwap) {
  EXPECT_EQ(vt::byte_swap_64(0x0102030405060708ull), 0x0807060504030201ull);
  EXPECT_EQ(vt::byte_swap_64(0), 0u);
}
