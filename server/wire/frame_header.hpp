// The header of frames the server sends: never masked, FIN from `fin`, opcode from the kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/asio/buffer.hpp>

#include "protocol/dataframe.hpp"

namespace websocket::applications::vtpadserver {

// Forms the header in the frame's `header_byte`, `length_byte` and, as the payload size
// needs, `len16` or `len64` (big-endian in memory), and returns the gather list: the two
// header bytes, the extended length when there is one, and the payload. The list points
// into `frame`, which must outlive the write.
std::vector<boost::asio::const_buffer> ws_frame_header(dataframe& frame);

// The same header as contiguous bytes: up to 10 of them, the count in `size`.
struct frame_header_bytes {
  std::array<uint8_t, 10> bytes{};
  std::size_t size = 0;
};
frame_header_bytes encode_frame_header(uint8_t fin, int32_t type, uint64_t payload_size);

}  // namespace websocket::applications::vtpadserver
