#include "connection/input_budget.hpp"

namespace websocket::applications::vtpadserver {

input_budget& input_budget::process() {
  // Trivially destroyed, so connections that end while the process ends may still give back.
  static input_budget budget(process_limit, process_allowance);
  return budget;
}

bool input_budget::take(std::size_t bytes) {
  std::size_t now = used_.load(std::memory_order_relaxed);
  do {
    if (now > limit_ || bytes > limit_ - now) return false;
  } while (!used_.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

void input_budget::give_back(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

}  // namespace websocket::applications::vtpadserver
