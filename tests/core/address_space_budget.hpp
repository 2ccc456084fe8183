// Holds a process's address space to what it has mapped now plus a budget: what the code
// under test allocates beyond that fails as it would on a machine without the memory. Meant
// for a death test's child, whose limit ends with it.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace vtpad_test {

// The sanitizers' runtimes reserve terabytes of address space and cannot run under a limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool address_space_can_be_limited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool address_space_can_be_limited = false;
#else
inline constexpr bool address_space_can_be_limited = true;
#endif
#else
inline constexpr bool address_space_can_be_limited = true;
#endif

inline void limit_address_space_growth(std::size_t budget) {
  std::ifstream status("/proc/self/status");
  std::size_t mapped_kib = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) mapped_kib = std::stoul(line.substr(7));
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(mapped_kib * 1024 + budget);
  ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace vtpad_test
