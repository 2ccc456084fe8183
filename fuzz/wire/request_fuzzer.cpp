// Upgrade requests from the network: any bytes, split into reads anywhere, must neither crash
// the parser nor let it accept what the handshake reply then mishandles.
#include <cstddef>
#include <cstdint>

#include "wire/handshake.hpp"
#include "wire/upgrade_parser.hpp"

namespace vt = websocket::applications::vtpadserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the request is cut into two reads.
  const std::size_t cut = data[0] % size;
  const char* begin = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  const char* middle = begin + (cut < static_cast<std::size_t>(end - begin) ? cut : 0);

  vt::http_request request;
  unsigned state = 0;
  vt::parse_outcome outcome = vt::parse_request(request, state, begin, middle);
  if (boost::indeterminate(outcome.result)) outcome = vt::parse_request(request, state, middle, end);
  if (outcome.result) {
    const vt::http_reply reply = vt::make_handshake_reply(request);
    std::size_t bytes = 0;
    for (const auto& buffer : vt::serialize_http_reply(reply)) bytes += buffer.size();
    if (bytes == 0) __builtin_trap();
  }
  return 0;
}
