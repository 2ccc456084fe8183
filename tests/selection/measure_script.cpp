/*
 * Stands in for two pad driver functions by defining them with C linkage and passing each call on
 * to the driver's own function, which dlsym finds. VTDisplaySetFont records the size it sets.
 * VTDisplaySetTextInRect, while a script is set, answers measuring calls from the script instead
 * of the driver and records each answer. set, reset and measured share this state under one mutex,
 * and set empties the record.
 */
#include "measure_script.hpp"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#include "VTPadLib.h"

namespace selection_test::measure {
namespace {

std::mutex mutex;
script current;
int32_t font_size = 0;
std::vector<measurement> answered;

template <class Function>
Function driver_function(const char* name) {
  // RTLD_NEXT skips this library, so the driver's definition is found rather than the wrapper
  // itself.
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) throw std::runtime_error(std::string("driver function missing: ") + name);
  return reinterpret_cast<Function>(found);
}

// A null text becomes an empty string for the script and the record.
std::u16string text_of(const char16_t* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

}  // namespace

void set(script answer) {
  std::lock_guard lock(mutex);
  current = std::move(answer);
  answered.clear();
}

void reset() { set(nullptr); }

std::vector<measurement> measured() {
  std::lock_guard lock(mutex);
  return answered;
}

}  // namespace selection_test::measure

using namespace selection_test::measure;

extern "C" int32_t VTDisplaySetFont(const char16_t* name, int32_t size, int32_t options) {
  // Looked up on the first call only; a missing driver function throws from that call.
  static const auto next = driver_function<int32_t (*)(const char16_t*, int32_t, int32_t)>("VTDisplaySetFont");
  {
    std::lock_guard lock(mutex);
    font_size = size;
  }
  return next(name, size, options);
}

extern "C" int32_t VTDisplaySetTextInRect(int32_t left, int32_t top, int32_t width, int32_t height,
                                          uint32_t alignment, const char16_t* text, int32_t options) {
  static const auto next =
      driver_function<int32_t (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, const char16_t*, int32_t)>(
          "VTDisplaySetTextInRect");
  {
    std::lock_guard lock(mutex);
    // The lock is held while the script runs, so a script that calls set or measured deadlocks on
    // the non-recursive mutex.
    if (current && height == 1 && options == 1) {
      const int32_t result = current(text_of(text), font_size);
      answered.push_back({text_of(text), font_size, left, top, result});
      return result;
    }
  }
  return next(left, top, width, height, alignment, text, options);
}
