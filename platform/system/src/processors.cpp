/*
 * Counts the processors that the calling thread may run on, using its affinity mask. If that count
 * cannot be had, it falls back to hardware_concurrency, and then to 1, so the result is never 0.
 */
#include "system_processors.h"

#include <sched.h>

#include <thread>

namespace vtpad_system {

unsigned usable_processors() noexcept {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? machine : 1;
}

}  // namespace vtpad_system
