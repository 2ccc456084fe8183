/*
 * Counts the throws that pass through __cxa_throw by defining that function here, adding one to a
 * process-wide atomic counter and handing on to the next definition that dlsym(RTLD_NEXT) finds.
 * Under the address or thread sanitizer the override is compiled out, and counted() then reports
 * false.
 */
#include "thrown_exceptions.hpp"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THROWN_EXCEPTIONS_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define THROWN_EXCEPTIONS_COUNTED 0
#endif
#endif
#ifndef THROWN_EXCEPTIONS_COUNTED
#define THROWN_EXCEPTIONS_COUNTED 1
#endif

namespace thrown_exceptions {
namespace {
std::atomic<uint64_t> thrown{0};
}  // namespace

bool counted() { return THROWN_EXCEPTIONS_COUNTED != 0; }
uint64_t count() { return thrown.load(); }

}  // namespace thrown_exceptions

#if THROWN_EXCEPTIONS_COUNTED
#include <dlfcn.h>

#include <typeinfo>

// Every throw in the program comes here first, then goes on to the runtime's own.
extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using throw_function = void (*)(void*, std::type_info*, void (*)(void*));
  // Looked up once, on the first throw; a function-local static is initialised thread-safely, so
  // concurrent first throws resolve it only once.
  static const auto runtime_throw = reinterpret_cast<throw_function>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  thrown_exceptions::thrown.fetch_add(1);
  runtime_throw(object, type, destroy);
  __builtin_unreachable();
}
#endif
