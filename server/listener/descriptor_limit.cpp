#include "listener/descriptor_limit.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace websocket::applications::vtpadserver {

namespace {

// Beyond this a soft limit buys nothing: the cap of connections is far lower.
constexpr rlim_t enough_descriptors = 1u << 16;
// Descriptors kept for everything but connections, at most.
constexpr std::size_t kept_descriptors = 64;

}  // namespace

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? enough_descriptors : std::min(limit.rlim_max, enough_descriptors);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::size_t connections_that_fit(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const auto open_limit = static_cast<std::size_t>(limit.rlim_cur);
  // A small limit keeps a quarter for the rest of the process.
  const std::size_t kept = std::min(kept_descriptors, open_limit / 4);
  return std::max<std::size_t>(1, std::min(wanted, open_limit - kept));
}

}  // namespace websocket::applications::vtpadserver
