// The protocol core's share of a request round trip: session::from_client for
// "TOKEN_CMD_GET_INTERFACE_VERSION" in process, without a network. Compare with the round
// trip of bench_server to see what the connection adds. Then the time that one message of
// 32 MiB holds the session (and, in the server, every other page) for a few shapes, and what
// reading one parameter costs when the page sent it and when it left it out.
// usage: bench_session_dispatch [--short]; --short runs few rounds and messages of 1 MiB, which
// shows that it runs to its end; its figures measure nothing.
#include <algorithm>
#include <exception>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "session/session.hpp"
#include "utilities/get_t.hpp"

namespace vt = websocket::applications::vtpadserver;

namespace {

struct counting_writer : vt::server_interface {
  void to_client(const vt::dataframe& frame, boost::system::error_code&) override { bytes += frame.payload.size(); }
  std::size_t bytes = 0;
};

// The best of a few runs of one message of `size` bytes: `head`, then `piece` repeated, then `tail`.
void time_one_large_message(vt::session& session, std::size_t size, const char* shape, const std::string& head,
                            const std::string& piece, const std::string& tail) {
  std::string text = head;
  while (text.size() + piece.size() + tail.size() <= size) text += piece;
  text.append(size - text.size() - tail.size(), ' ');
  text += tail;
  vt::dataframe frame;
  frame.payload.assign(text.begin(), text.end());
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    try {
      session.from_client(frame);
    } catch (const std::exception&) {
      // A message that is refused takes its time all the same.
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  std::printf("session::from_client, one %zu MiB message, %-22s %7.1f ms (best of 3)\n", size >> 20, shape, best);
}

// Reading a parameter, present and left out, as every request reads its optional ones.
void time_parameter_lookups(bool short_run) {
  tptree request;
  request.put(L"TOKEN_PARAM_LEFT", L"10");
  const int lookups = short_run ? 1000 : 1000000;
  for (const auto& [shape, key] : {std::pair{"present", L"TOKEN_PARAM_LEFT"}, std::pair{"left out", L"TOKEN_PARAM_TOP"}}) {
    const tstring path = key;
    std::size_t read = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i) read += utilities::get_t_in_place(request, path, path).size();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    std::printf("utilities::get_t, a parameter %-8s: %6.1f ns per lookup (%zu)\n", shape, ns / lookups, read % 10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as it is measured
  const bool short_run = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  if (short_run) std::printf("short run: few rounds and small messages, the figures measure nothing\n");
  counting_writer writer;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  vt::session session(&writer, &module, &slot);
  vt::dataframe frame;
  const std::string text = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION"})";
  frame.payload.assign(text.begin(), text.end());
  for (int i = 0; i < 1000; ++i) session.from_client(frame);
  // The best of many short rounds: this machine's neighbours make single long runs noisy.
  const int rounds = short_run ? 2 : 50;
  constexpr int requests = 2000;
  const std::size_t size = short_run ? 1u << 20 : 32u << 20;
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
  time_parameter_lookups(short_run);
  const std::string request_head = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")";
  const std::string filler_head = request_head + R"(TOKEN_CMD_GET_INTERFACE_VERSION","TOKEN_PARAM_FILLER":")";
  time_one_large_message(session, size, "of one long text:", filler_head, "x", "\"}");
  time_one_large_message(session, size, "of escapes:", filler_head, "\\u00e4", "\"}");
  time_one_large_message(session, size, "of non-ASCII text:", filler_head, "\xC3\xA4", "\"}");
  time_one_large_message(session, size, "version text of dots:",
                         request_head + R"(TOKEN_CMD_SET_INTERFACE_VERSION","TOKEN_PARAM_VERSION":")", ".", "\"}");
  time_one_large_message(session, size, "array of numbers:", "[1", ",1", "]");
  return 0;
}
