/*
 * Keeps a process-wide call log, bounded by both entry count and total bytes, and a table of
 * results forced per function name with a remaining count. Every member takes the one mutex.
 */
#include "instrumentation.h"

namespace vtpadsim {

instrumentation& instrumentation::instance() {
  static instrumentation the_instance;
  return the_instance;
}

// Half of each bound is kept, so that dropping happens once in many entries.
void instrumentation::drop_oldest_half() {
  // Example: at 100000 entries, the front is dropped until at most 50000 entries and 8 MiB remain,
  // so the next trim comes only after about 50000 more records.
  while (!log_.empty() && (log_.size() > max_log_entries / 2 || log_bytes_ > max_log_bytes / 2)) {
    log_bytes_ -= log_.front().size();
    log_.pop_front();
  }
}

void instrumentation::record(std::string entry) {
  std::lock_guard lock(mutex_);
  // An entry larger than the byte bound empties the log and is still stored on its own.
  if (log_.size() >= max_log_entries || log_bytes_ + entry.size() > max_log_bytes) drop_oldest_half();
  log_bytes_ += entry.size();
  log_.push_back(std::move(entry));
}

std::size_t instrumentation::log_size() const {
  std::lock_guard lock(mutex_);
  return log_.size();
}

std::optional<std::string> instrumentation::log_entry(std::size_t index) const {
  std::lock_guard lock(mutex_);
  if (index >= log_.size()) return std::nullopt;
  return log_[index];
}

void instrumentation::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
  log_bytes_ = 0;
}

void instrumentation::force(const std::string& function, int32_t code, int32_t times) {
  std::lock_guard lock(mutex_);
  // A count of zero removes any forced result for the function instead of storing one.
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
  // A negative count never reaches zero here, so such an entry lasts until cleared. A count of 1
  // is erased after this one use.
  if (found->second.remaining > 0 && --found->second.remaining == 0) forced_.erase(found);
  return code;
}

void instrumentation::clear_forced() {
  std::lock_guard lock(mutex_);
  forced_.clear();
}

}  // namespace vtpadsim
