#include "instrumentation.h"

namespace vtpadsim {

namespace {
// A runaway test must not eat the machine's memory through the log.
constexpr std::size_t max_log_entries = 100000;
}  // namespace

instrumentation& instrumentation::instance() {
  static instrumentation the_instance;
  return the_instance;
}

void instrumentation::record(std::string entry) {
  std::lock_guard lock(mutex_);
  if (log_.size() >= max_log_entries) log_.erase(log_.begin(), log_.begin() + max_log_entries / 2);
  log_.push_back(std::move(entry));
}

std::vector<std::string> instrumentation::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void instrumentation::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void instrumentation::force(const std::string& function, int32_t code, int32_t times) {
  std::lock_guard lock(mutex_);
  if (times == 0) {
    forced_.erase(function);
    return;
  }
  forced_[function] = forced_result{code, times};
}

std::optional<int32_t> instrumentation::take_forced(const std::string& function) {
  std::lock_guard lock(mutex_);
  auto found = forced_.find(function);
  if (found == forced_.end()) return std::nullopt;
  const int32_t code = found->second.code;
  if (found->second.remaining > 0 && --found->second.remaining == 0) forced_.erase(found);
  return code;
}

void instrumentation::clear_forced() {
  std::lock_guard lock(mutex_);
  forced_.clear();
}

}  // namespace vtpadsim
