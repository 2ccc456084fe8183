// Arbitrary payloads to session::from_client: whatever arrives, the session answers,
// ignores or throws a standard exception, and never crashes or leaks.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <numeric>
#include <vector>

#include "protocol/dataframe.hpp"
#include "protocol/server_interface.hpp"
#include "session/session.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

// libFuzzer keeps its inputs below 1 MiB unless told otherwise, and below that size the session
// decodes a message whole. An input that begins with this byte (never part of UTF-8), and whose
// bytes add up to a multiple of 16, goes to the session behind enough such bytes to pass that
// size, so the reader that takes a large message in place is fuzzed as well. A large message
// costs some fifty times a small one: the sum lets about one in sixteen of the inputs that carry
// the byte take that road, and most of the changes the fuzzer makes to such an input lead it
// back to the small road, so the bounded run tries many inputs. The reader drops bytes that are
// no UTF-8 before it parses: they cost far less to step over than blanks, which the parser would
// look at one by one.
constexpr uint8_t read_in_place = 0xFE;
constexpr unsigned in_place_sum_divisor = 16;
constexpr std::size_t in_place_size = (1u << 20) + 1;

bool reads_in_place(const uint8_t* data, std::size_t size) {
  if (size == 0 || data[0] != read_in_place) return false;
  return std::accumulate(data, data + size, 0u) % in_place_sum_divisor == 0;
}

std::vector<uint8_t> payload_of(const uint8_t* data, std::size_t size) {
  if (!reads_in_place(data, size)) return {data, data + size};
  std::vector<uint8_t> payload(size - 1 < in_place_size ? in_place_size - (size - 1) : 0, read_in_place);
  payload.insert(payload.end(), data + 1, data + size);
  return payload;
}

class discarding_server : public vt::server_interface {
 public:
  void to_client(const vt::dataframe& frame, boost::system::error_code& error) override {
    written += frame.payload.size();
    error.clear();
  }
  std::size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static discarding_server server;
  static HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  vt::session session(&server, &module, &slot);
  // The first message may change the interface version, so that later gates are exercised too.
  vt::dataframe frame;
  frame.payload = payload_of(data, size);
  for (int round = 0; round < 2; ++round) {
    try {
      session.from_client(frame);
    } catch (const std::exception&) {
      // The host keeps the client connected; so do we.
    }
  }
  return 0;
}
