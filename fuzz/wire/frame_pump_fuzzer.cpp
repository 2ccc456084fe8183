// Frame pumping: the bytes an open connection receives, in reads of varying size. No crash,
// no message above the limit, and memory bounded by the limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "connection/frame_pump.hpp"

namespace vt = websocket::applications::vtpadserver;

namespace {

struct checking_handler : vt::frame_pump::handler {
  void on_message(const vt::dataframe& message) override {
    if (message.payload.size() > vt::frame_pump::max_message_size || message.type != vt::dataframe::text_frame)
      __builtin_trap();
  }
  void on_ping(const std::vector<uint8_t>& payload) override {
    if (payload.size() > 125) __builtin_trap();
  }
  void on_close(std::optional<uint16_t>, std::string_view) override { ++closes; }
  int closes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vt::frame_pump pump;
  checking_handler handler;
  std::size_t p = 0;
  // Each read's length comes from the input itself, so frames are split anywhere.
  while (p < size) {
    const std::size_t step = 1 + data[p] % 64;
    ++p;
    const std::size_t n = step < size - p ? step : size - p;
    pump.feed(data + p, n, handler);
    p += n;
  }
  if (handler.closes > 1) __builtin_trap();
  return 0;
}
