// The protocol core's share of a request round trip: session::from_client for
// "TOKEN_CMD_GET_INTERFACE_VERSION" in process, without a network. Compare with the round
// trip of bench_server to see what the connection adds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "session/session.hpp"

namespace vt = websocket::applications::vtpadserver;

namespace {

struct counting_writer : vt::server_interface {
  void to_client(const vt::dataframe& frame, boost::system::error_code&) override { bytes += frame.payload.size(); }
  std::size_t bytes = 0;
};

}  // namespace

int main() {
  counting_writer writer;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  vt::session session(&writer, &module, &slot);
  vt::dataframe frame;
  const std::string text = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION"})";
  frame.payload.assign(text.begin(), text.end());
  for (int i = 0; i < 1000; ++i) session.from_client(frame);
  // The best of many short rounds: this machine's neighbours make single long runs noisy.
  constexpr int rounds = 50;
  constexpr int requests = 2000;
  std::vector<double> per_request;
  for (int round = 0; round < rounds; ++round) {
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i) session.from_client(frame);
    const auto end = std::chrono::steady_clock::now();
    per_request.push_back(std::chrono::duration<double, std::micro>(end - begin).count() / requests);
  }
  std::sort(per_request.begin(), per_request.end());
  std::printf("session::from_client, TOKEN_CMD_GET_INTERFACE_VERSION: %.2f us per request (best round), %.2f us (median)\n",
              per_request.front(), per_request[per_request.size() / 2]);
  return 0;
}
