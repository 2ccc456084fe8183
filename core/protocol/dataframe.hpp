// One WebSocket message as host and session pass it around.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace websocket::applications::vtpadserver {

struct dataframe {
  // Frame kinds in the system's own numbering, not the RFC's opcodes.
  enum kind : int32_t {
    continuation_frame = 0,
    text_frame = 1,
    binary_frame = 2,
    connection_close = 3,
    ping = 4,
    pong = 5,
    reserved = 6
  };

  // A whole reply must fit without reallocating while it is written.
  static constexpr std::size_t payload_reservation = 0xA00000;

  dataframe();

  uint8_t fin = 1;
  int32_t type = text_frame;
  uint8_t mask = 0;
  uint8_t header_byte = 0;
  uint8_t length_byte = 0;
  uint8_t len7 = 0;
  uint16_t len16 = 0;
  uint64_t len64 = 0;
  std::array<uint8_t, 4> masking_key{};
  std::vector<uint8_t> payload;
};

// The kind's name as the diagnostics print it ("reserved" for anything unknown).
const char* frame_kind_name(int32_t type);

}  // namespace websocket::applications::vtpadserver
