#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "connection/frame_pump.hpp"
#include "wire/frame_header.hpp"

namespace vt = websocket::applications::vtpadserver;
using bytes = std::vector<uint8_t>;

namespace {

// A client's frame: masked with a fixed key, as browsers send them.
bytes client_frame(uint8_t first_byte, const std::string& payload, bool masked = true) {
  const auto header = vt::encode_frame_header(0, 0, payload.size());
  bytes wire(header.bytes.begin(), header.bytes.begin() + static_cast<std::ptrdiff_t>(header.size));
  wire[0] = first_byte;
  const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) {
    wire[1] |= 0x80;
    wire.insert(wire.end(), key, key + 4);
  }
  for (std::size_t i = 0; i < payload.size(); ++i)
    wire.push_back(static_cast<uint8_t>(payload[i]) ^ (masked ? key[i % 4] : 0));
  return wire;
}

bytes operator+(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct recorder : vt::frame_pump::handler {
  std::vector<std::string> messages;
  std::vector<std::string> pings;
  std::vector<std::optional<uint16_t>> closes;
  std::vector<std::string> reasons;
  std::optional<std::string> throw_on;

  void on_message(const vt::dataframe& message) override {
    EXPECT_EQ(message.type, vt::dataframe::text_frame);
    EXPECT_EQ(message.fin, 1);
    messages.emplace_back(message.payload.begin(), message.payload.end());
    if (messages.back() == throw_on) throw std::runtime_error("rejected");
  }
  void on_ping(const bytes& payload) override { pings.emplace_back(payload.begin(), payload.end()); }
  void on_close(std::optional<uint16_t> status, std::string_view reason) override {
    closes.push_back(status);
    reasons.emplace_back(reason);
  }
};

struct ServerPump : ::testing::Test {
  vt::frame_pump pump;
  recorder sink;

  bool feed(const bytes& wire) { return pump.feed(wire.data(), wire.size(), sink); }
  void feed_in_pieces(const bytes& wire, std::size_t piece) {
    for (std::size_t i = 0; i < wire.size(); i += piece)
      pump.feed(wire.data() + i, std::min(piece, wire.size() - i), sink);
  }
};

using strings = std::vector<std::string>;

}  // namespace

TEST_F(ServerPump, DeliversFramesInOrderWhateverTheReads) {
  const bytes wire = client_frame(0x81, "one") + client_frame(0x81, std::string(300, 'b')) +
                     client_frame(0x81, "") + client_frame(0x81, "three", false);
  for (const std::size_t piece : {wire.size(), std::size_t{1}, std::size_t{7}}) {
    sink.messages.clear();
    feed_in_pieces(wire, piece);
    EXPECT_EQ(sink.messages, (strings{"one", std::string(300, 'b'), "", "three"})) << piece;
  }
  EXPECT_TRUE(sink.closes.empty());
}

TEST_F(ServerPump, JoinsFragmentsAndAnswersPingsBetweenThem) {
  feed(client_frame(0x01, "{\"a\":") + client_frame(0x89, "hi") + client_frame(0x00, "\"b\"") +
       client_frame(0x80, "}") + client_frame(0x81, "next"));
  EXPECT_EQ(sink.messages, (strings{"{\"a\":\"b\"}", "next"}));
  EXPECT_EQ(sink.pings, strings{"hi"});
}

TEST_F(ServerPump, StepsOverBinaryAndPongAndEmptyMaskedFrames) {
  // An empty masked ping split so that its key arrives in the next read.
  const bytes ping = client_frame(0x89, "");
  feed(client_frame(0x82, "bin") + client_frame(0x02, "bi") + client_frame(0x80, "n") + client_frame(0x8A, "p") +
       bytes(ping.begin(), ping.begin() + 3));
  feed(bytes(ping.begin() + 3, ping.end()) + client_frame(0x81, "after"));
  EXPECT_EQ(sink.messages, strings{"after"});
  EXPECT_EQ(sink.pings, strings{""});
}

TEST_F(ServerPump, ClosesOnProtocolErrors) {
  const struct {
    bytes wire;
    uint16_t status;
  } cases[] = {
      {client_frame(0x01, "a") + client_frame(0x81, "b"), 1002},  // text inside a fragmented message
      {client_frame(0x01, "a") + client_frame(0x82, "b"), 1002},
      {client_frame(0x09, "x"), 1002},                             // fragmented ping
      {client_frame(0x89, std::string(126, 'x')), 1002},           // control payload above 125
      {client_frame(0x83, "x"), 1002},                             // reserved opcode
  };
  for (const auto& c : cases) {
    vt::frame_pump pump;
    recorder sink;
    EXPECT_FALSE(pump.feed(c.wire.data(), c.wire.size(), sink));
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_EQ(sink.closes.size(), 1u);
    EXPECT_EQ(sink.closes[0], c.status);
  }
}

TEST_F(ServerPump, AnswersCloseAndIgnoresWhatFollows) {
  EXPECT_FALSE(feed(client_frame(0x88, std::string("\x03\xE8" "bye", 5)) + client_frame(0x81, "late")));
  EXPECT_EQ(sink.closes, (std::vector<std::optional<uint16_t>>{1000}));
  EXPECT_FALSE(feed(client_frame(0x81, "later")));
  EXPECT_TRUE(sink.messages.empty());

  vt::frame_pump empty_close;
  recorder other;
  const bytes close = client_frame(0x88, "");
  empty_close.feed(close.data(), close.size(), other);
  EXPECT_EQ(other.closes, (std::vector<std::optional<uint16_t>>{std::nullopt}));
}

TEST_F(ServerPump, AnswersCloseCodesThatMayNotBeSentWith1002) {
  const auto code = [](uint16_t value) { return std::string{static_cast<char>(value >> 8), static_cast<char>(value)}; };
  const struct {
    std::string payload;
    uint16_t answer;
  } cases[] = {
      {code(1001), 1001}, {code(1003), 1003}, {code(1011), 1011}, {code(3000), 3000}, {code(4999), 4999},
      {code(999), 1002},  {code(0), 1002},    {code(1004), 1002}, {code(1005), 1002}, {code(1006), 1002},
      {code(1015), 1002}, {code(1016), 1002}, {code(2999), 1002}, {code(5000), 1002}, {"\x03", 1002},
  };
  for (const auto& c : cases) {
    vt::frame_pump pump;
    recorder sink;
    const bytes close = client_frame(0x88, c.payload);
    EXPECT_FALSE(pump.feed(close.data(), close.size(), sink));
    EXPECT_EQ(sink.closes, (std::vector<std::optional<uint16_t>>{c.answer})) << c.payload.size();
  }
  // A close frame is a control frame: never fragmented, never above 125 bytes.
  for (const bytes& wire : {client_frame(0x08, code(1000)), client_frame(0x88, code(1000) + std::string(124, 'r'))}) {
    vt::frame_pump pump;
    recorder sink;
    pump.feed(wire.data(), wire.size(), sink);
    EXPECT_EQ(sink.closes, (std::vector<std::optional<uint16_t>>{1002}));
  }
}

TEST_F(ServerPump, LimitsMessageSize) {
  // A declared length above the limit closes before its payload arrives.
  bytes huge = {0x81, 0xFF, 0, 0, 0, 0, 0x02, 0, 0, 1, 1, 2, 3, 4};
  EXPECT_FALSE(feed(huge));
  EXPECT_EQ(sink.closes, (std::vector<std::optional<uint16_t>>{1009}));

  // The joined fragments count too: two fragments of 20 MiB each.
  vt::frame_pump pump;
  recorder other;
  const std::string twenty(20u << 20, 'x');
  const bytes wire = client_frame(0x01, twenty, false) + client_frame(0x80, twenty, false);
  EXPECT_FALSE(pump.feed(wire.data(), wire.size(), other));
  EXPECT_EQ(other.closes, (std::vector<std::optional<uint16_t>>{1009}));
  EXPECT_TRUE(other.messages.empty());

  // A length split over reads is judged only once it is complete.
  vt::frame_pump split;
  recorder third;
  const bytes exact = client_frame(0x81, std::string(65536, 'y'));
  for (std::size_t i = 0; i < exact.size(); ++i) split.feed(&exact[i], 1, third);
  EXPECT_TRUE(third.closes.empty());
  ASSERT_EQ(third.messages.size(), 1u);
  EXPECT_EQ(third.messages[0].size(), 65536u);
}

TEST_F(ServerPump, KeepsGoingAfterTheHandlerThrows) {
  sink.throw_on = "bad";
  const bytes first = client_frame(0x01, "ba") + client_frame(0x80, "d");
  EXPECT_THROW(feed(first), std::runtime_error);
  feed(client_frame(0x81, "good"));
  EXPECT_EQ(sink.messages, (strings{"bad", "good"}));
}

TEST_F(ServerPump, TakesABoundedNumberOfFramesPerCall) {
  const bytes wire = client_frame(0x81, "1") + client_frame(0x89, "p") + client_frame(0x81, "2") +
                     client_frame(0x81, "3") + client_frame(0x81, std::string(200, '4'));
  std::size_t taken = pump.feed_some(wire.data(), wire.size(), sink, 2);
  EXPECT_EQ(sink.messages, strings{"1"});
  EXPECT_EQ(sink.pings, strings{"p"});
  taken += pump.feed_some(wire.data() + taken, wire.size() - taken, sink, 2);
  EXPECT_EQ(sink.messages, (strings{"1", "2", "3"}));
  // The last frame arrives in two pieces: the first piece is all taken, and nothing is handled.
  const std::size_t half = (wire.size() - taken) / 2;
  EXPECT_EQ(pump.feed_some(wire.data() + taken, half, sink, 2), half);
  EXPECT_TRUE(pump.in_message());
  taken += half;
  EXPECT_EQ(pump.feed_some(wire.data() + taken, wire.size() - taken, sink, 2), wire.size() - taken);
  EXPECT_EQ(sink.messages.back(), std::string(200, '4'));
  EXPECT_FALSE(pump.in_message());
}

TEST_F(ServerPump, AnOrdinaryRequestSplitAcrossReadsNeverMeetsTheBoundOthersFilled) {
  vt::input_budget budget(600, 64);
  vt::frame_pump large(budget), other_large(budget), ordinary(budget);
  recorder large_sink, other_sink, ordinary_sink;
  const bytes message = client_frame(0x01, std::string(300, 'a')) + client_frame(0x80, std::string(300, 'b'));
  const std::size_t most = message.size() - 10;
  ASSERT_TRUE(large.feed(message.data(), most, large_sink));
  EXPECT_EQ(budget.in_use(), 600u - 10 - 64);
  // A request of a few bytes that arrives in two reads is within its connection's allowance.
  const bytes request = client_frame(0x81, std::string(40, 'r'));
  ASSERT_TRUE(ordinary.feed(request.data(), 20, ordinary_sink));
  ASSERT_TRUE(ordinary.feed(request.data() + 20, request.size() - 20, ordinary_sink));
  EXPECT_EQ(ordinary_sink.messages, strings{std::string(40, 'r')});
  EXPECT_TRUE(ordinary_sink.closes.empty());
  // Another large message still meets the bound.
  EXPECT_FALSE(other_large.feed(message.data(), most, other_sink));
  EXPECT_EQ(other_sink.closes, (std::vector<std::optional<uint16_t>>{1009}));
  large.feed(message.data() + most, message.size() - most, large_sink);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST_F(ServerPump, IncompleteMessagesOfAllPumpsShareOneBound) {
  vt::input_budget budget(1000);
  vt::frame_pump first(budget), second(budget);
  recorder first_sink, second_sink;
  const bytes message = client_frame(0x01, std::string(300, 'a')) + client_frame(0x80, std::string(300, 'b'));
  const std::size_t most = message.size() - 10;
  first.feed(message.data(), most, first_sink);
  EXPECT_EQ(budget.in_use(), 600u - 10);
  EXPECT_EQ(first.buffered_bytes(), 600u - 10);
  // The second's message would pass the bound: it closes its own connection, the first goes on.
  EXPECT_FALSE(second.feed(message.data(), most, second_sink));
  EXPECT_EQ(second_sink.closes, (std::vector<std::optional<uint16_t>>{1009}));
  EXPECT_EQ(second_sink.reasons, strings{"no room for the message while others are incomplete"});
  EXPECT_EQ(budget.in_use(), 600u - 10) << "the refused message gave back what it held";
  first.feed(message.data() + most, message.size() - most, first_sink);
  EXPECT_EQ(first_sink.messages, strings{std::string(300, 'a') + std::string(300, 'b')});
  EXPECT_EQ(budget.in_use(), 0u);
  // A pump that goes with a message half received gives its bytes back too.
  {
    vt::frame_pump third(budget);
    recorder third_sink;
    third.feed(message.data(), most, third_sink);
    EXPECT_GT(budget.in_use(), 0u);
    EXPECT_TRUE(third.in_message());
  }
  EXPECT_EQ(budget.in_use(), 0u);
}

// Feeds `wire` in pieces of `piece` bytes until the pump closes; the bytes it took.
std::size_t pump_in_pieces(vt::frame_pump& pump, recorder& sink, const bytes& wire, std::size_t piece) {
  std::size_t at = 0;
  while (at < wire.size() && !pump.closing()) {
    const std::size_t n = std::min(piece, wire.size() - at);
    pump.feed(wire.data() + at, n, sink);
    at += n;
  }
  return at;
}

TEST_F(ServerPump, TheAllowanceCountsWhatTheBuffersAllocate) {
  vt::input_budget budget(100, 1000);
  // A message of 1,000 bytes fits however it arrives: its buffer grows to its declared size, no further.
  vt::frame_pump fits(budget);
  recorder fits_sink;
  pump_in_pieces(fits, fits_sink, client_frame(0x81, std::string(1000, 's')), 100);
  EXPECT_EQ(fits_sink.messages, strings{std::string(1000, 's')});
  EXPECT_TRUE(fits_sink.closes.empty());
  EXPECT_EQ(budget.in_use(), 0u);
  // One of 2,000 bytes has a buffer of 1,600 once 900 have come in pieces: past the allowance
  // and the bound, though what it holds is not.
  vt::frame_pump grows(budget);
  recorder grows_sink;
  const std::size_t taken = pump_in_pieces(grows, grows_sink, client_frame(0x81, std::string(2000, 'l')), 100);
  EXPECT_EQ(grows_sink.closes, (std::vector<std::optional<uint16_t>>{1009}));
  EXPECT_LT(taken, 1000u);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST_F(ServerPump, MessagesBehindThePaceGiveWayToOneThatWaitsForRoomTheFurthestBehindFirst) {
  const bytes large = client_frame(0x81, std::string(500, 'a'));
  const std::size_t most = large.size() - 10;
  for (const bool kept_pace : {false, true}) {
    // A pace of one byte a second: without a window to save time in, every message that has
    // begun falls behind at once; with an hour's window none does within the test.
    vt::input_budget budget(1000, 0, {1, kept_pace ? std::chrono::hours(1) : std::chrono::hours(0)});
    vt::frame_pump first(budget), second(budget), waiting(budget);
    recorder first_sink, second_sink, waiting_sink;
    int first_told = 0, second_told = 0;
    first.when_giving_way([&] { ++first_told; });
    second.when_giving_way([&] { ++second_told; });
    first.feed(large.data(), most, first_sink);
    second.feed(large.data(), most, second_sink);
    const bool answered = waiting.feed(large.data(), large.size(), waiting_sink);
    EXPECT_EQ(answered, !kept_pace) << kept_pace;
    EXPECT_EQ(first_told, kept_pace ? 0 : 1) << "the one that came first is furthest behind";
    EXPECT_EQ(second_told, 0);
    if (kept_pace) {
      EXPECT_EQ(waiting_sink.reasons, strings{"no room for the message while others are incomplete"});
      continue;
    }
    EXPECT_EQ(waiting_sink.messages, strings{std::string(500, 'a')});
    // The one that gave way closes with 1008 at its next turn; what it held went back already.
    first.give_way(first_sink);
    EXPECT_EQ(first_sink.closes, (std::vector<std::optional<uint16_t>>{1008}));
    EXPECT_EQ(first_sink.reasons, strings{"message too slow while others wait for room"});
    second.feed(large.data() + most, 10, second_sink);
    EXPECT_EQ(second_sink.messages, strings{std::string(500, 'a')});
    EXPECT_EQ(budget.in_use(), 0u);
  }
}
