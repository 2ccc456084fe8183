/*
 * Encodes the header of outgoing frames and lays it out for a gather write. encode_frame_header
 * picks the shortest length form and returns contiguous bytes. ws_frame_header copies those bytes
 * into the frame's own fields, so the buffers it returns stay valid as long as the frame does, and
 * appends the payload as the last buffer.
 */
#include "wire/frame_header.hpp"

#include <cstring>

#include "wire/frame_parser.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr uint64_t max_7bit_length = 125;
constexpr uint64_t max_16bit_length = 0xFFFF;

}  // namespace

std::vector<boost::asio::const_buffer> ws_frame_header(dataframe& frame) {
  // Assigned, not OR-ed: a frame that was written before must not carry its old bits.
  const frame_header_bytes header = encode_frame_header(frame.fin, frame.type, frame.payload.size());
  frame.header_byte = header.bytes[0];
  frame.length_byte = header.bytes[1];
  std::vector<boost::asio::const_buffer> buffers;
  buffers.reserve(4);
  buffers.push_back(boost::asio::buffer(&frame.header_byte, 1));
  buffers.push_back(boost::asio::buffer(&frame.length_byte, 1));
  // Size 2 means there is no extended length. The copy keeps the bytes in wire order, so on a
  // little-endian host len16 and len64 no longer read as the numeric length.
  if (header.size == 4) {
    std::memcpy(&frame.len16, &header.bytes[2], 2);
    buffers.push_back(boost::asio::buffer(&frame.len16, 2));
  } else if (header.size == 10) {
    std::memcpy(&frame.len64, &header.bytes[2], 8);
    buffers.push_back(boost::asio::buffer(&frame.len64, 8));
  }
  buffers.push_back(boost::asio::buffer(frame.payload));
  return buffers;
}

frame_header_bytes encode_frame_header(uint8_t fin, int32_t type, uint64_t payload_size) {
  frame_header_bytes header;
  // Bit 0x80 is FIN; the mask bit of the second byte is never set.
  header.bytes[0] = static_cast<uint8_t>((fin ? 0x80 : 0x00) | opcode_of_frame_kind(type));
  // Example: 200 bytes is over 125, so the length byte is 126, followed by 0x00 0xC8. 70000 is
  // over 0xFFFF, so it is 127 followed by eight bytes.
  if (payload_size <= max_7bit_length) {
    header.bytes[1] = static_cast<uint8_t>(payload_size);
    header.size = 2;
  } else if (payload_size <= max_16bit_length) {
    header.bytes[1] = 126;
    header.bytes[2] = static_cast<uint8_t>(payload_size >> 8);
    header.bytes[3] = static_cast<uint8_t>(payload_size);
    header.size = 4;
  } else {
    header.bytes[1] = 127;
    // The most significant byte comes first: at i = 0 the shift of 56 takes bits 56 to 63.
    for (int i = 0; i < 8; ++i) header.bytes[2 + i] = static_cast<uint8_t>(payload_size >> (56 - 8 * i));
    header.size = 10;
  }
  return header;
}

}  // namespace websocket::applications::vtpadserver
