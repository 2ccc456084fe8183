// The bytes of incoming messages that all connections of the process hold while the messages
// are incomplete. One connection may hold a message of up to 32 MiB for a while; many of them
// together may not take the memory that the rest of the process needs.
#pragma once

#include <atomic>
#include <cstddef>

namespace websocket::applications::vtpadserver {

class input_budget {
 public:
  // Bytes of incomplete messages that all connections of the process together may hold.
  static constexpr std::size_t process_limit = 128u << 20;
  // What each connection may hold without counting: an ordinary request split across two reads
  // never meets the bound that large messages of other connections filled. This adds at most
  // 64 KiB per connection to the bound.
  static constexpr std::size_t process_allowance = 64u << 10;

  explicit input_budget(std::size_t limit, std::size_t allowance = 0) : limit_(limit), allowance_(allowance) {}
  input_budget(const input_budget&) = delete;
  input_budget& operator=(const input_budget&) = delete;

  // The budget every connection of the process shares.
  static input_budget& process();

  // Counts `bytes` when they fit under the limit; false (nothing counted) when they do not.
  bool take(std::size_t bytes);
  void give_back(std::size_t bytes);
  // The part of the bytes that one connection holds that counts against the limit.
  std::size_t counted(std::size_t held) const { return held > allowance_ ? held - allowance_ : 0; }
  std::size_t in_use() const { return used_.load(std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  const std::size_t allowance_;
  std::atomic<std::size_t> used_{0};
};

}  // namespace websocket::applications::vtpadserver
