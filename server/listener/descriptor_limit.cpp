#include "listener/descriptor_limit.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace websocket::applications::vtpadserver {

namespace {

// Beyond this a soft limit buys nothing: the cap of connections is far lower.
constexpr rlim_t enough_descriptors = 1u << 16;
// Descriptors kept for everything but connections, at most.
constexpr std::size_t kept_descriptors = 64;

// The descriptors the process has open now, the one that lists them not included; none when
// they cannot be listed.
std::size_t open_descriptors() {
  std::error_code error;
  std::filesystem::directory_iterator entries("/proc/self/fd", error);
  if (error) return 0;
  std::size_t count = 0;
  for (const auto& entry : entries) {
    static_cast<void>(entry);
    ++count;
  }
  return count > 0 ? count - 1 : 0;
}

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
  // What the process has open already is not there for connections; of the rest, a small limit
  // keeps a quarter for what the process opens later (the pad drivers, a command on the
  // simulated pad's control socket, the connection being accepted).
  const std::size_t kept = open_descriptors() + std::min(kept_descriptors, open_limit / 4);
  if (kept >= open_limit) return 1;
  return std::max<std::size_t>(1, std::min(wanted, open_limit - kept));
}

}  // namespace websocket::applications::vtpadserver
