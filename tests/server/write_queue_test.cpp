#include <atomic>
#include <cstdint>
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

TEST(ServerWriteQueue, OverTheTotalTheLargestHoldersGiveWayNotTheOneThatReads) {
  vt::write_budget budget(10000);
  struct told {
    std::atomic<int> times{0};
    std::atomic<bool> start_writer{false};
  } big_told, middle_told;
  auto handler = [](told& t) {
    return [&t](bool start_writer) {
      ++t.times;
      t.start_writer = start_writer;
    };
  };
  vt::write_queue big(budget, vt::write_queue::default_limit, handler(big_told));
  vt::write_queue middle(budget, vt::write_queue::default_limit, handler(middle_told));
  vt::write_queue reader(budget);
  // The big one's writer is at work with a batch the client does not take.
  push_text(big, std::string(3000, 'b'));
  vt::write_queue::batch stuck;
  ASSERT_EQ(big.take_batch(stuck), vt::write_queue::next::write);
  push_text(big, std::string(3000, 'b'));
  push_text(middle, std::string(2500, 'm'));
  EXPECT_LE(budget.in_use(), 10000u);

  // The reader's frame does not fit: the largest holder drops what waits, and that is enough.
  const auto pushed = push_text(reader, std::string(1500, 'r'));
  EXPECT_FALSE(pushed.error);
  EXPECT_EQ(big_told.times, 1);
  EXPECT_FALSE(big_told.start_writer) << "its writer is still at work";
  EXPECT_EQ(middle_told.times, 0);
  EXPECT_TRUE(big.closing());
  EXPECT_FALSE(middle.closing());
  EXPECT_LE(budget.in_use(), 10000u);

  // The batch in flight still goes, then the close frame; the dropped frame never does.
  big.written(stuck);
  const auto frames = frames_of(drain(big).wire);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(close_code(frames[0]), 1008);
  EXPECT_EQ(texts_of(frames_of(drain(reader).wire)), std::vector<std::string>{std::string(1500, 'r')});

  // A holder that would itself hold the most is refused, and others keep theirs.
  vt::write_queue greedy(budget);
  EXPECT_FALSE(push_text(greedy, std::string(1000, 'g')).error);
  const auto refused = push_text(greedy, std::string(9000, 'g'));
  EXPECT_TRUE(refused.overflowed);
  EXPECT_EQ(middle_told.times, 0) << "the greedy queue would hold more than the middle one";
  EXPECT_FALSE(middle.closing());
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
