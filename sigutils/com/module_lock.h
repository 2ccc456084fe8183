// The library's lock count: every living object and every LockServer(TRUE) holds one, and the
// library may be unloaded only when it is 0.
#ifndef VTPAD_SIGUTILS_COM_MODULE_LOCK_H
#define VTPAD_SIGUTILS_COM_MODULE_LOCK_H

#include "win_types.h"

void ModuleLock() noexcept;
void ModuleUnlock() noexcept;
LONG ModuleLockCount() noexcept;

#endif
