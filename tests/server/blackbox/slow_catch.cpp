// Preloaded into VTPadServer by program_blackbox.py: every catch block begins 20 ms late. A
// failed attempt then lingers between the unwinding of its I/O service and its catch block, so
// a close request sent while attempts fail lands there nearly every time instead of by chance.
#include <dlfcn.h>

#include <chrono>
#include <thread>

extern "C" void* __cxa_begin_catch(void* exception) noexcept {
  using begin_catch = void* (*)(void*);
  static const auto next = reinterpret_cast<begin_catch>(dlsym(RTLD_NEXT, "__cxa_begin_catch"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return next(exception);
}
