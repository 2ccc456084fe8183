/*
 * Defines the driver functions that the test program overrides, and the switches the tests use to
 * steer them. Each override looks up the driver's own function once, on its first call, and
 * forwards every call that no switch catches. The switches are atomics: tests set them and the
 * overrides read them. reset switches each one off.
 */
#include "driver_overrides.hpp"

#include <dlfcn.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

#include "VTPadLib.h"

namespace signing_test::overrides {
namespace {

// Counts down on each VTDeviceGetComPort call. Only the call that takes it from 1 to 0 answers
// com_port_code: with nth 3, two calls pass and the third fails, and later calls find 0 and pass
// again.
std::atomic<int> com_port_countdown{0};
std::atomic<int32_t> com_port_code{0};
std::atomic<int32_t> cert_id_length{-1};
std::atomic<bool> pad_construction_fails{false};

template <class Function>
Function driver_function(const char* name) {
  // RTLD_NEXT finds the next definition after this object, which is the driver's and not this
  // override. If none is found, it throws instead of handing back a null function.
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) throw std::runtime_error(std::string("driver function missing: ") + name);
  return reinterpret_cast<Function>(found);
}

}  // namespace

void fail_com_port_on_call(int nth, int32_t code) {
  com_port_code = code;
  com_port_countdown = nth;
}

void report_cert_id_length(int32_t bytes) { cert_id_length = bytes; }

void fail_pad_construction_once() { pad_construction_fails = true; }

void reset() {
  com_port_countdown = 0;
  cert_id_length = -1;
  pad_construction_fails = false;
}

}  // namespace signing_test::overrides

using namespace signing_test::overrides;

extern "C" int32_t VTDeviceGetComPort(int32_t index) {
  static const auto next = driver_function<int32_t (*)(int32_t)>("VTDeviceGetComPort");
  if (com_port_countdown > 0 && --com_port_countdown == 0) return com_port_code;
  return next(index);
}

extern "C" int32_t VTRSAGetEncryptionCertId(char16_t* buffer_or_null, int32_t* length_bytes) {
  static const auto next = driver_function<int32_t (*)(char16_t*, int32_t*)>("VTRSAGetEncryptionCertId");
  const int32_t forced = cert_id_length;
  // Only the size query, with a null buffer and a non-null length, is steered. Reads into a buffer
  // still reach the driver.
  if (forced >= 0 && buffer_or_null == nullptr && length_bytes != nullptr) {
    *length_bytes = forced;
    return 0;
  }
  return next(buffer_or_null, length_bytes);
}

extern "C" int32_t VTControlSetAppName(const char16_t* name) {
  static const auto next = driver_function<int32_t (*)(const char16_t*)>("VTControlSetAppName");
  // exchange clears the flag as it reads it, so only one construction fails.
  if (pad_construction_fails.exchange(false)) throw std::bad_alloc();
  return next(name);
}
