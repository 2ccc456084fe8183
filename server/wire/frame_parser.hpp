// The parser of received WebSocket frames (RFC 6455, section 5.2) into a `dataframe`.
// A byte-at-a-time state machine whose state the caller keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/logic/tribool.hpp>

#include "protocol/dataframe.hpp"
#include "wire/parse_result.hpp"

namespace websocket::applications::vtpadserver {

// The system's frame kind for a wire opcode (low 4 bits), and back.
int32_t frame_kind_of_opcode(uint8_t opcode);
uint8_t opcode_of_frame_kind(int32_t type);

// Back to the initial values; the payload's reserved capacity is kept.
void reset_dataframe(dataframe& frame);

// The frame's declared payload length, whichever length form it used.
uint64_t declared_payload_length(const dataframe& frame);

// Bytes of a parsed frame on the wire: header, extended length, masking key and payload.
uint64_t wire_length(const dataframe& frame);

// True once the parser state is past the length fields, so the declared length is final.
bool payload_length_known(unsigned state);

// A frame whose declared length is 0, in any length form, completes as soon as its
// length is known; its masking key, if any, is counted by wire_length but not read.
boost::tribool ws_frame_parser(dataframe& frame, unsigned& state, uint8_t c);

// Feeds [begin, end) until the frame completes; bytes after it are not looked at.
// Gives the same result as feeding ws_frame_parser byte by byte, but copies payload runs whole.
parse_outcome parse_dataframe(dataframe& frame, unsigned& state, const uint8_t* begin, const uint8_t* end);

}  // namespace websocket::applications::vtpadserver
