#include "connection/write_budget.hpp"

#include <atomic>

namespace websocket::applications::vtpadserver::write_budget {

namespace {

std::atomic<std::size_t> used{0};

}  // namespace

bool take(std::size_t bytes) {
  std::size_t now = used.load(std::memory_order_relaxed);
  do {
    if (now > total_limit || bytes > total_limit - now) return false;
  } while (!used.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

void take_anyway(std::size_t bytes) { used.fetch_add(bytes, std::memory_order_relaxed); }

void give_back(std::size_t bytes) { used.fetch_sub(bytes, std::memory_order_relaxed); }

std::size_t in_use() { return used.load(std::memory_order_relaxed); }

}  // namespace websocket::applications::vtpadserver::write_budget
