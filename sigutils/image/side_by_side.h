// Work shared among threads: the calling thread and helpers started for the one call, every
// helper joined before the call returns, so that none outlives the work or its library.
#ifndef VTPAD_SIGUTILS_IMAGE_SIDE_BY_SIDE_H
#define VTPAD_SIGUTILS_IMAGE_SIDE_BY_SIDE_H

#include <algorithm>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "system_processors.h"

namespace side_by_side {

// As many helpers as the processors this process may run on run threads besides the caller's,
// at most 7: one image's painting takes no more than eight threads, however large the machine.
inline std::size_t HelpersAvailable() noexcept {
  constexpr std::size_t kMostHelpers = 7;
  return std::min<std::size_t>(vtpad_system::usable_processors() - 1, kMostHelpers);
}

// Calls work(false) on up to nHelpers threads and work(true) on the calling thread, and returns
// once every call has returned. Helpers that cannot be started are done without: work must
// share out what it does (taking parts from a common counter, say) so that the caller's call
// alone does all of it. work must not throw.
template <class Work>
void Run(std::size_t nHelpers, Work&& work) noexcept {
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(nHelpers);
    while (helpers.size() < nHelpers) helpers.emplace_back([&work] { work(false); });
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  work(true);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace side_by_side

#endif
