// Arbitrary payloads to session::from_client: whatever arrives, the session answers,
// ignores or throws a standard exception, and never crashes or leaks.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "protocol/dataframe.hpp"
#include "protocol/server_interface.hpp"
#include "session/session.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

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
  frame.payload.assign(data, data + size);
  for (int round = 0; round < 2; ++round) {
    try {
      session.from_client(frame);
    } catch (const std::exception&) {
      // The host keeps the client connected; so do we.
    }
  }
  return 0;
}
