// What the test-control side observes and steers about every driver call: the call log
// (name, arguments, result) and results forced in place of the real behaviour.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vtpadsim {

class instrumentation {
 public:
  static instrumentation& instance();

  void record(std::string entry);
  std::vector<std::string> log() const;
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
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::unordered_map<std::string, forced_result> forced_;
};

}  // namespace vtpadsim
