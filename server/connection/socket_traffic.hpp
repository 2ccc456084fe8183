// What the kernel has counted of one TCP connection's traffic. The counts are those below
// any TLS layer, so they see every byte that moves, whatever record it belongs to.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace websocket::applications::vtpadserver {

struct socket_traffic {
  // Bytes the client has acknowledged: they are in its receive buffer or it has read them. A
  // client that reads nothing stops acknowledging once that buffer is full.
  uint64_t bytes_taken = 0;
  // Bytes that have arrived from the client.
  uint64_t bytes_arrived = 0;
  // How long ago the last of them arrived.
  std::chrono::milliseconds since_last_arrival{0};
};

// None when the descriptor is no TCP socket (or closed).
std::optional<socket_traffic> traffic_of(int native_handle);

}  // namespace websocket::applications::vtpadserver
