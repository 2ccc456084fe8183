#include "com/module_lock.h"

#include <atomic>

namespace {

// Objects may be released on any thread although each is used by one at a time.
std::atomic<LONG> g_nLockCount{0};

}  // namespace

void ModuleLock() noexcept { g_nLockCount.fetch_add(1); }
void ModuleUnlock() noexcept { g_nLockCount.fetch_sub(1); }
LONG ModuleLockCount() noexcept { return g_nLockCount.load(); }
