#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include "connection/write_budget.hpp"
#include "connection/write_queue.hpp"
#include "protocol/dataframe.hpp"

namespace vt = websocket::applications::vtpadserver;

namespace {

struct sent_frame {
  uint8_t opcode;
  std::string payload;
};

// Splits the bytes a client would receive into frames (the server's frames are not masked).
std::vector<sent_frame> frames_of(const std::vector<uint8_t>& wire) {
  std::vector<sent_frame> frames;
  std::size_t p = 0;
  while (p < wire.size()) {
    const uint8_t opcode = wire[p] & 0x0F;
    uint64_t length = wire[p + 1] & 0x7F;
    p += 2;
    const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (extra > 0) {
      length = 0;
      for (int i = 0; i < extra; ++i) length = length << 8 | wire[p++];
    }
    frames.push_back({opcode, std::string(wire.begin() + static_cast<std::ptrdiff_t>(p),
                                          wire.begin() + static_cast<std::ptrdiff_t>(p + length))});
    p += length;
  }
  return frames;
}

uint16_t close_code(const sent_frame& frame) {
  return static_cast<uint16_t>(static_cast<uint8_t>(frame.payload[0]) << 8 | static_cast<uint8_t>(frame.payload[1]));
}

vt::write_queue::push_result push_text(vt::write_queue& queue, const std::string& text) {
  return queue.push(1, vt::dataframe::text_frame, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The writer's side: takes every batch until the queue says stop, and gives each back.
struct drained {
  std::vector<uint8_t> wire;
  vt::write_queue::next last = vt::write_queue::next::write;
  std::size_t batches = 0;
  std::size_t largest_batch = 0;
};

drained drain(vt::write_queue& queue) {
  drained out;
  vt::write_queue::batch batch;
  while ((out.last = queue.take_batch(batch)) == vt::write_queue::next::write) {
    std::size_t bytes = 0;
    for (const auto& chunk : batch) {
      out.wire.insert(out.wire.end(), chunk.begin(), chunk.end());
      bytes += chunk.size();
    }
    ++out.batches;
    out.largest_batch = std::max(out.largest_batch, bytes);
    queue.written(batch);
  }
  return out;
}

std::vector<std::string> texts_of(const std::vector<sent_frame>& frames) {
  std::vector<std::string> texts;
  for (const auto& frame : frames)
    if (frame.opcode == 0x1) texts.push_back(frame.payload);
  return texts;
}

}  // namespace

TEST(ServerWriteQueue, FramesLeaveInOrderInBoundedBatchesAndTheirBytesGoBack) {
  vt::write_budget budget(64u << 20);
  vt::write_queue queue(budget);
  std::vector<std::string> sent;
  EXPECT_TRUE(push_text(queue, "first").start_writer);
  for (int i = 0; i < 40; ++i) {
    sent.push_back(std::string(100000, static_cast<char>('a' + i % 26)) + std::to_string(i));
    const auto pushed = push_text(queue, sent.back());
    EXPECT_FALSE(pushed.start_writer) << "a writer is at work already";
    EXPECT_FALSE(pushed.error);
  }
  EXPECT_GT(budget.in_use(), 4'000'000u);
  const drained out = drain(queue);
  sent.insert(sent.begin(), "first");
  EXPECT_EQ(texts_of(frames_of(out.wire)), sent);
  EXPECT_EQ(out.last, vt::write_queue::next::idle);
  EXPECT_GT(out.batches, 3u);
  EXPECT_LE(out.largest_batch, vt::write_queue::batch_size + 100100);
  EXPECT_EQ(budget.in_use(), 0u);
  EXPECT_TRUE(push_text(queue, "again").start_writer) << "the writer stopped, so the next frame starts it";
}

TEST(ServerWriteQueue, AClientTooFarBehindKeepsItsFramesThenGets1008AndNothingMore) {
  vt::write_budget budget(64u << 20);
  vt::write_queue queue(budget, 1000);
  EXPECT_FALSE(push_text(queue, std::string(600, 'x')).error);
  const auto overflowed = push_text(queue, std::string(600, 'y'));
  EXPECT_TRUE(overflowed.overflowed);
  EXPECT_EQ(overflowed.error, boost::asio::error::no_buffer_space);
  EXPECT_EQ(push_text(queue, "late").error, boost::asio::error::eof);
  EXPECT_TRUE(queue.closing());
  const drained out = drain(queue);
  const auto frames = frames_of(out.wire);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload, std::string(600, 'x'));
  EXPECT_EQ(frames[1].opcode, 0x8);
  EXPECT_EQ(close_code(frames[1]), 1008);
  EXPECT_EQ(frames[1].payload.substr(2), "client does not read its messages");
  EXPECT_EQ(out.last, vt::write_queue::next::close);
  EXPECT_EQ(budget.in_use(), 0u);
}

// A client whose writer waits for it: what it holds is in flight, and it takes none of it.
struct stuck_client {
  std::atomic<int> told{0};
  vt::write_queue queue;
  vt::write_queue::batch in_flight;

  stuck_client(vt::write_budget& budget, std::size_t bytes)
      : queue(budget, vt::write_queue::default_limit, [this] { ++told; }) {
    push_text(queue, std::string(bytes, 's'));
    queue.take_batch(in_flight);
    queue.waiting_for_client();
  }
};

// The budgets below count a client as making no progress as soon as its writer waits for it.
constexpr std::chrono::seconds no_grace{0};

TEST(ServerWriteQueue, BytesInFlightOfAClientThatTakesNothingGoBackWhenItGivesWay) {
  vt::write_budget budget(10000, no_grace);
  stuck_client stuck(budget, 9000);
  ASSERT_EQ(stuck.in_flight.size(), 1u);
  EXPECT_GT(budget.in_use(), 9000u) << "bytes in flight count";

  vt::write_queue reader(budget);
  const auto pushed = push_text(reader, std::string(1500, 'r'));
  EXPECT_FALSE(pushed.error);
  EXPECT_FALSE(pushed.overflowed);
  EXPECT_EQ(stuck.told, 1);
  EXPECT_LE(budget.in_use(), 10000u) << "what was in flight is no longer counted";
  EXPECT_EQ(push_text(stuck.queue, "more").error, boost::asio::error::eof);
  // The write in flight ends when the connection closes; its bytes are not given back twice.
  const std::size_t before = budget.in_use();
  stuck.queue.written(stuck.in_flight);
  EXPECT_EQ(budget.in_use(), before);
  vt::write_queue::batch none;
  EXPECT_EQ(stuck.queue.take_batch(none), vt::write_queue::next::idle) << "nothing goes after it, no close frame";
  EXPECT_EQ(texts_of(frames_of(drain(reader).wire)), std::vector<std::string>{std::string(1500, 'r')});
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(ServerWriteQueue, ManyMediumHoldersGiveWayToOneLargerFrameTheLargestFirst) {
  vt::write_budget budget(6000, no_grace);
  std::vector<std::unique_ptr<stuck_client>> holders;
  for (std::size_t bytes : {950, 900, 940, 910, 930, 920}) holders.push_back(std::make_unique<stuck_client>(budget, bytes));
  vt::write_queue reader(budget);
  EXPECT_FALSE(push_text(reader, std::string(1500, 'r')).error);
  // 5,550 bytes were held: the two largest holders make room for 1,500 more.
  const std::vector<int> told = [&] {
    std::vector<int> t;
    for (const auto& holder : holders) t.push_back(holder->told);
    return t;
  }();
  EXPECT_EQ(told, (std::vector<int>{1, 0, 1, 0, 0, 0}));
  EXPECT_LE(budget.in_use(), 6000u);
}

TEST(ServerWriteQueue, AClientThatTakesItsMessagesIsNeverClosedForWhatOthersHold) {
  vt::write_budget budget(10000, no_grace);
  stuck_client stuck(budget, 5000);
  // A page in the middle of a large reply: its writer has a batch out and the client takes it.
  std::atomic<int> reader_told{0};
  vt::write_queue reader(budget, vt::write_queue::default_limit, [&] { ++reader_told; });
  push_text(reader, std::string(4000, 'r'));
  vt::write_queue::batch taking;
  ASSERT_EQ(reader.take_batch(taking), vt::write_queue::next::write);
  reader.waiting_for_client();
  reader.client_took_bytes();

  // Over the total: the one that makes no progress gives way, the reader's frame is counted.
  EXPECT_FALSE(push_text(reader, std::string(3000, 'r')).error);
  EXPECT_EQ(stuck.told, 1);
  // Over it again with none left to give way: counted all the same, whoever asks.
  vt::write_queue other(budget);
  EXPECT_FALSE(push_text(other, std::string(5000, 'o')).error);
  EXPECT_FALSE(push_text(reader, std::string(2000, 'r')).error);
  EXPECT_GT(budget.in_use(), 10000u);
  EXPECT_EQ(reader_told, 0);
  EXPECT_FALSE(reader.closing());

  // A wait shorter than the grace is no stall either.
  vt::write_budget patient(1000, std::chrono::hours(1));
  stuck_client waiting(patient, 900);
  vt::write_queue asking(patient);
  EXPECT_FALSE(push_text(asking, std::string(500, 'a')).error);
  EXPECT_EQ(waiting.told, 0);
}

TEST(ServerWriteQueue, AStalledClientThatAsksForMoreGivesWayItself) {
  vt::write_budget budget(10000, no_grace);
  stuck_client stuck(budget, 9000);
  const auto pushed = push_text(stuck.queue, std::string(2000, 'm'));
  EXPECT_EQ(pushed.error, boost::asio::error::eof);
  EXPECT_EQ(stuck.told, 1);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(ServerWriteQueue, ReadersAndStalledClientsOnManyThreadsKeepTheLedgerExact) {
  // Readers push beside clients that give way while their own connections end them.
  vt::write_budget budget(165000, no_grace);
  for (int round = 0; round < 10; ++round) {
    std::vector<std::unique_ptr<stuck_client>> stuck;
    for (int i = 0; i < 8; ++i) stuck.push_back(std::make_unique<stuck_client>(budget, 20000));
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        vt::write_queue reader(budget);
        for (int i = 0; i < 50; ++i) {
          if (push_text(reader, std::string(3000, 'r')).error) ++refused;
          drain(reader);
        }
      });
    threads.emplace_back([&] {
      for (auto& each : stuck) {
        each->queue.written(each->in_flight);
        each->queue.shut();
      }
    });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refused, 0);
    stuck.clear();
    EXPECT_EQ(budget.in_use(), 0u);
  }
}

TEST(ServerWriteQueue, NoFrameOfAnotherThreadFollowsTheCloseFrame) {
  for (int round = 0; round < 20; ++round) {
    vt::write_budget budget(64u << 20);
    vt::write_queue queue(budget);
    std::atomic<bool> go{false};
    std::vector<std::thread> events;
    for (int t = 0; t < 4; ++t)
      events.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 200; ++i) push_text(queue, "pen point");
      });
    go = true;
    std::this_thread::yield();
    EXPECT_FALSE(queue.push_close({0x03, 0xE8}).error);
    for (auto& thread : events) thread.join();
    const auto frames = frames_of(drain(queue).wire);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().opcode, 0x8);
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) ASSERT_EQ(frames[i].opcode, 0x1) << i;
    EXPECT_EQ(budget.in_use(), 0u);
  }
}

TEST(ServerWriteQueue, AQueueThatEndsGivesBackWhatItHeld) {
  vt::write_budget budget(64u << 20);
  {
    vt::write_queue shut_one(budget);
    vt::write_queue left_one(budget);
    push_text(shut_one, std::string(5000, 's'));
    push_text(left_one, std::string(7000, 'l'));
    vt::write_queue::batch in_flight;
    ASSERT_EQ(left_one.take_batch(in_flight), vt::write_queue::next::write);
    shut_one.shut();
    EXPECT_EQ(push_text(shut_one, "late").error, boost::asio::error::eof);
    EXPECT_EQ(shut_one.take_batch(in_flight), vt::write_queue::next::idle);
    EXPECT_GT(budget.in_use(), 7000u) << "the batch in flight is still held";
  }
  EXPECT_EQ(budget.in_use(), 0u);
}
