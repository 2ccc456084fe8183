// What the test-control side observes and steers about every driver call: the call log
// (name, arguments, result) and results forced in place of the real behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vtpadsim {

class instrumentation {
 public:
  // The log keeps its newest entries within both bounds: a server runs for days and every text a
  // page draws is logged, so a bound on entries alone would let long texts take hundreds of MiB.
  static constexpr std::size_t max_log_entries = 100000;
  static constexpr std::size_t max_log_bytes = std::size_t{16} << 20;

  static instrumentation& instance();

  void record(std::string entry);
  std::size_t log_size() const;
  // A copy of one entry; nothing when the index lies beyond the log.
  std::optional<std::string> log_entry(std::size_t index) const;
  void clear_log();

  // times < 0: until cleared.
  void force(const std::string& function, int32_t code, int32_t times);
  std::optional<int32_t> take_forced(const std::string& function);
  void clear_forced();

 private:
  struct forced_result {
    int32_t code;
    int32_t remaining;
  };
  void drop_oldest_half();

  mutable std::mutex mutex_;
  std::deque<std::string> log_;
  std::size_t log_bytes_ = 0;
  std::unordered_map<std::string, forced_result> forced_;
};

}  // namespace vtpadsim
