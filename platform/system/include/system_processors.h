/* The processors this process may run on: the machine's narrowed by its affinity (taskset, a
   container's cpuset), so that work shared among threads starts no more of them than can run. */
#pragma once

namespace vtpad_system {

/* At least 1. */
unsigned usable_processors() noexcept;

}  // namespace vtpad_system
