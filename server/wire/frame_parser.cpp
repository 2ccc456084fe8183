/*
 * Turns received bytes into a dataframe. ws_frame_parser takes one byte per call and advances a
 * numbered state that the caller keeps: first byte, length byte, any extended length, any masking
 * key, then payload. parse_dataframe drives it over a buffer and, once in the payload, copies and
 * unmasks whole runs instead. Fields are only written as their bytes arrive, so each new frame
 * needs reset_dataframe and a state of zero first.
 */
#include "wire/frame_parser.hpp"

#include <algorithm>
#include <vector>

#include "wire/byte_order.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// The numbers are byte positions: states 4 to 8 are the middle bytes of the 64-bit length (byte
// index state - 2), and states 10 to 13 are the key bytes (index state - 10).
enum state_id : unsigned {
  first_byte = 0,
  second_byte = 1,
  extended_length_first = 2,
  extended_length_second = 3,
  long_length_last = 9,
  masking_key_first = 10,
  masking_key_last = 13,
  payload = 14
};

// Four key bytes follow only when the mask bit was set; otherwise the payload starts at once.
unsigned after_length(const dataframe& frame) { return frame.mask ? masking_key_first : payload; }

// The 64-bit length is kept byte by byte in arrival order and swapped once complete.
void keep_length_byte(dataframe& frame, unsigned index, uint8_t c) {
  // Index 0 is the first byte to arrive. On a little-endian host the value reads wrong until
  // long_length_last swaps it.
  reinterpret_cast<uint8_t*>(&frame.len64)[index] = c;
}

// Room for `needed` bytes, doubling as a vector would but never beyond the declared length:
// a large payload then ends in a buffer of its own size, not in one of up to twice that. The
// declared length alone reserves nothing, so a client cannot claim memory it never sends.
void grow_for(std::vector<uint8_t>& payload, std::size_t needed, uint64_t declared) {
  if (needed <= payload.capacity()) return;
  // Example: capacity 100, needed 150 and declared 1000 give max(150, 200) = 200. With declared
  // 180 it reserves 180. needed never exceeds declared, so the reserve always covers it.
  const uint64_t doubled = std::max<uint64_t>(needed, 2 * static_cast<uint64_t>(payload.capacity()));
  payload.reserve(static_cast<std::size_t>(std::min<uint64_t>(doubled, declared)));
}

}  // namespace

int32_t frame_kind_of_opcode(uint8_t opcode) {
  // Only the low 4 bits count, so FIN and the RSV bits in the same byte do not change the kind;
  // opcodes 3 to 7 and B to F map to reserved.
  switch (opcode & 0x0F) {
    case 0x0: return dataframe::continuation_frame;
    case 0x1: return dataframe::text_frame;
    case 0x2: return dataframe::binary_frame;
    case 0x8: return dataframe::connection_close;
    case 0x9: return dataframe::ping;
    case 0xA: return dataframe::pong;
    default: return dataframe::reserved;
  }
}

uint8_t opcode_of_frame_kind(int32_t type) {
  switch (type) {
    case dataframe::continuation_frame: return 0x0;
    case dataframe::text_frame: return 0x1;
    case dataframe::binary_frame: return 0x2;
    case dataframe::connection_close: return 0x8;
    case dataframe::ping: return 0x9;
    case dataframe::pong: return 0xA;
    // Any other kind becomes 0xF, a reserved opcode.
    default: return 0xF;
  }
}

// Must run before each new frame: the parser only appends to the payload, and keep_length_byte
// overwrites single bytes of len64.
void reset_dataframe(dataframe& frame) {
  frame.fin = 1;
  frame.type = dataframe::text_frame;
  frame.mask = 0;
  frame.header_byte = 0;
  frame.length_byte = 0;
  frame.len7 = 0;
  frame.len16 = 0;
  frame.len64 = 0;
  frame.masking_key = {};
  frame.payload.clear();
}

uint64_t declared_payload_length(const dataframe& frame) {
  // A len7 of 126 or 127 marks an extended form; it is not a length.
  if (frame.len7 == 126) return frame.len16;
  if (frame.len7 == 127) return frame.len64;
  return frame.len7;
}

uint64_t wire_length(const dataframe& frame) {
  uint64_t length = 2;
  // Example: a masked frame with a 16-bit length of 300 takes 2 + 2 + 4 + 300 = 308 bytes.
  if (frame.len7 == 126) length += 2;
  if (frame.len7 == 127) length += 8;
  if (frame.mask) length += 4;
  return length + frame.payload.size();
}

// States from 10 on come only after every length byte, so a caller can check the length against a
// limit before any payload arrives.
bool payload_length_known(unsigned state) { return state >= masking_key_first; }

boost::tribool ws_frame_parser(dataframe& frame, unsigned& state, uint8_t c) {
  switch (state) {
    // The RSV bits are not read; only FIN and the opcode are taken.
    case first_byte:
      frame.fin = (c & 0x80) ? 1 : 0;
      frame.type = frame_kind_of_opcode(c);
      state = second_byte;
      return boost::indeterminate;
    case second_byte:
      frame.mask = (c & 0x80) ? 1 : 0;
      frame.len7 = c & 0x7F;
      // The state stays at second_byte, so it has to be set back to first_byte before the next
      // frame.
      if (frame.len7 == 0) return true;
      state = frame.len7 >= 126 ? extended_length_first : after_length(frame);
      return boost::indeterminate;
    case extended_length_first:
      // The 16-bit form is assembled high byte first; for the 64-bit form the byte is only stored.
      if (frame.len7 == 126)
        frame.len16 = static_cast<uint16_t>(c << 8);
      else
        keep_length_byte(frame, 0, c);
      state = extended_length_second;
      return boost::indeterminate;
    case extended_length_second:
      if (frame.len7 == 126) {
        frame.len16 = static_cast<uint16_t>(frame.len16 | c);
        // RFC 6455 forbids a 16-bit length of 0; taking it as empty keeps the stream in step.
        if (frame.len16 == 0) return true;
        state = after_length(frame);
      } else {
        keep_length_byte(frame, 1, c);
        // States 4 to 8 take 64-bit length bytes 2 to 6.
        state = extended_length_second + 1;
      }
      return boost::indeterminate;
    case 4: case 5: case 6: case 7: case 8:
      // Subtracting 2 maps states 4 to 8 onto byte indexes 2 to 6.
      keep_length_byte(frame, state - extended_length_first, c);
      ++state;
      return boost::indeterminate;
    case long_length_last:
      keep_length_byte(frame, 7, c);
      frame.len64 = from_big_endian(frame.len64);
      if (frame.len64 == 0) return true;
      state = after_length(frame);
      return boost::indeterminate;
    case 10: case 11: case 12: case masking_key_last:
      frame.masking_key[state - masking_key_first] = c;
      ++state;
      return boost::indeterminate;
    case payload: {
      const std::size_t n = frame.payload.size();
      // Each byte is XORed with the key byte at its position modulo 4.
      frame.payload.push_back(c ^ frame.masking_key[n % 4]);
      // The check comes after the push, so a declared length of 3 completes on the third payload
      // byte.
      return frame.payload.size() == declared_payload_length(frame) ? boost::tribool(true)
                                                                       : boost::tribool(boost::indeterminate);
    }
    default:
      // This function never sets a state past payload; one passed in is rejected.
      return false;
  }
}

parse_outcome parse_dataframe(dataframe& frame, unsigned& state, const uint8_t* begin, const uint8_t* end) {
  const uint8_t* p = begin;
  while (p != end) {
    // This is read on every pass because length bytes earlier in the same buffer may have just
    // changed it.
    const uint64_t declared = declared_payload_length(frame);
    // A zero-length payload never reaches this branch, because the byte-wise parser has already
    // returned true for it.
    if (state == payload && frame.payload.size() < declared) {
      // Copy the run of payload bytes at once; a frame ends where its declared length says.
      const uint64_t missing = declared - frame.payload.size();
      // Example: with 10 bytes missing and 4 in the buffer, 4 are copied and the loop ends. With 4
      // missing and 10 in the buffer, 4 are copied and the call returns with 6 bytes unread.
      const std::size_t run = static_cast<std::size_t>(std::min<uint64_t>(missing, static_cast<uint64_t>(end - p)));
      const std::size_t offset = frame.payload.size();
      grow_for(frame.payload, offset + run, declared);
      frame.payload.insert(frame.payload.end(), p, p + run);
      // Unmasking starts at offset, so i % 4 matches the byte's place in the whole payload, and a
      // run split over several reads stays aligned with the key.
      if (frame.mask)
        for (std::size_t i = offset; i < frame.payload.size(); ++i) frame.payload[i] ^= frame.masking_key[i % 4];
      p += run;
      if (run == missing) return {true, static_cast<std::size_t>(p - begin)};
      continue;
    }
    const boost::tribool result = ws_frame_parser(frame, state, *p++);
    // The count includes the deciding byte.
    if (!boost::indeterminate(result)) return {result, static_cast<std::size_t>(p - begin)};
  }
  // Every byte was used without a decision; the frame and the state carry over to the next call.
  return {boost::indeterminate, static_cast<std::size_t>(p - begin)};
}

}  // namespace websocket::applications::vtpadserver
