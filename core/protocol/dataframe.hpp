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

  // A whole message must fit without reallocating while it is read or written.
  static constexpr std::size_t payload_reservation = 0xA00000;

  // A frame that is filled once and let go allocates what it needs; reserving the
  // capacity for each one would cost an allocation of 10 MiB per message.
  dataframe() = default;
  // A frame that is reused message after message keeps this capacity (address space only:
  // pages are touched as messages fill them).
  static dataframe with_reserved_payload();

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

}  // namespace websocket::applications::vtpadserver
