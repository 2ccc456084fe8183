#include "connection/socket_traffic.hpp"

// The kernel's own header: the C library's lacks the byte counts. It may not meet the C
// library's <netinet/tcp.h>, which the I/O headers bring in, so this file includes no other.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace websocket::applications::vtpadserver {

std::optional<socket_traffic> traffic_of(int native_handle) {
  if (native_handle < 0) return std::nullopt;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(native_handle, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
  // A kernel older than the byte counts reports a shorter record: no progress can be seen.
  if (size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return std::nullopt;
  socket_traffic traffic;
  traffic.bytes_taken = info.tcpi_bytes_acked;
  traffic.bytes_arrived = info.tcpi_bytes_received;
  traffic.since_last_arrival = std::chrono::milliseconds(info.tcpi_last_data_recv);
  return traffic;
}

}  // namespace websocket::applications::vtpadserver
