// The bytes of incoming messages that all connections of the process hold while the messages
// are incomplete. One connection may hold a message of up to 32 MiB for a while; many of them
// together may not take the memory that the rest of the process needs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace websocket::applications::vtpadserver {

class input_budget {
 public:
  using clock = std::chrono::steady_clock;

  // Bytes of incomplete messages that all connections of the process together may hold.
  static constexpr std::size_t process_limit = 128u << 20;
  // What each connection's buffers may take without counting: an ordinary request split across
  // two reads never meets the bound that large messages of other connections filled. This adds
  // at most 64 KiB of allocated buffers per connection to the bound.
  static constexpr std::size_t process_allowance = 64u << 10;

  // The pace an incomplete message keeps up when others wait for room: each byte that arrives
  // buys it 1/`bytes_per_second` of a second, and no more than `window` is saved up. A message
  // that has fallen behind is one that came slower than that for a while; the one furthest
  // behind gives way first.
  struct min_rate {
    std::size_t bytes_per_second;
    clock::duration window;
  };
  // 8 KiB a second: 64 kbit/s, far below a slow link's upload, and a TLS record of 16 KiB buys
  // two seconds. A message that sends one byte now and then falls behind within ten seconds.
  static constexpr min_rate process_min_rate{8u << 10, std::chrono::seconds(10)};

  // One connection's part of the budget: the bytes its incomplete message holds, and how well it
  // keeps up the pace.
  class share {
   public:
    explicit share(input_budget& budget);
    ~share();
    share(const share&) = delete;
    share& operator=(const share&) = delete;

    // Told, on the thread of the message that waits for room, when this share gave way: its
    // bytes no longer count, and the connection is to end the message and close.
    void when_giving_way(std::function<void()> tell);
    // Counts what the buffers of the incomplete message take, `held` bytes in all. False (the
    // count unchanged) when the growth does not fit, even after slower messages gave way, or
    // when this share has given way.
    bool hold(std::size_t held);
    // A message began at `now`: it starts with the whole window of time.
    void message_began(clock::time_point now);
    // `bytes` more of the message arrived at `now`.
    void advanced(std::size_t bytes, clock::time_point now);
    bool gave_way() const;
    std::size_t allowance() const { return budget_.allowance_; }

   private:
    friend class input_budget;
    input_budget& budget_;
    // Until when the message keeps up the pace: ticks of the clock.
    std::atomic<clock::rep> keeps_pace_until_{0};
    // Guarded by the budget's lock.
    std::function<void()> tell_;
    std::size_t held_ = 0;
    std::size_t index_ = 0;
    bool gave_way_ = false;
  };

  explicit input_budget(std::size_t limit, std::size_t allowance = 0, min_rate rate = process_min_rate)
      : limit_(limit), allowance_(allowance), rate_(rate) {}
  input_budget(const input_budget&) = delete;
  input_budget& operator=(const input_budget&) = delete;

  // The budget every connection of the process shares.
  static input_budget& process();

  std::size_t in_use() const;

 private:
  // The part of what one connection holds that counts against the limit.
  std::size_t counted(std::size_t held) const { return held > allowance_ ? held - allowance_ : 0; }
  bool hold(share& asking, std::size_t held);
  // Under the lock: the shares that fell behind the pace, furthest behind first.
  std::vector<share*> behind_the_pace(const share& asking) const;

  const std::size_t limit_;
  const std::size_t allowance_;
  const min_rate rate_;
  mutable std::mutex mutex_;
  std::size_t used_ = 0;
  std::vector<share*> shares_;
};

}  // namespace websocket::applications::vtpadserver
