// How many C++ exceptions this process has thrown, for tests of paths that must not throw.
// Counted by standing in front of the runtime's throw; under the sanitizers, which put their own
// in front of it, nothing is counted.
#pragma once

#include <cstdint>

namespace thrown_exceptions {

// Whether throws are counted in this build.
bool counted();
// Throws so far, from any thread.
uint64_t count();

}  // namespace thrown_exceptions
