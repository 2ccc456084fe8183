// The library's application and module objects, one each per process: the slot naming the
// session that holds the pad, the library's instance handle, and the lock count that decides
// whether the library may be unloaded.
#pragma once

#include <atomic>

#include "session/session.hpp"
#include "win_module.h"
#include "win_types.h"

class CVTPadActiveXApp {
 public:
  // The process-wide slot every control passes to its session.
  websocket::applications::vtpadserver::opened_device_slot session_with_opened_device_{nullptr};

  // An address inside the library, which names it as a module handle does.
  HINSTANCE instance_handle() const;
};

class CVTPadActiveXModule {
 public:
  LONG Lock() noexcept { return lock_count_.fetch_add(1) + 1; }
  LONG Unlock() noexcept { return lock_count_.fetch_sub(1) - 1; }
  LONG GetLockCount() const noexcept { return lock_count_.load(); }

 private:
  std::atomic<LONG> lock_count_{0};
};

extern CVTPadActiveXApp theApp;
extern CVTPadActiveXModule _AtlModule;
