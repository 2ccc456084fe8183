// Control family: error texts, application name, event callback, exit.
#include "VTPadLib.h"
#include "api_call.h"
#include "buffer_protocol.h"
#include "simulator.h"

using namespace vtpadsim;

// Shuts the simulator down and always answers 0 unless shut_down throws.
extern "C" int32_t VTControlExit(void) {
  return api_call("VTControlExit", [] {
    simulator::instance().shut_down();
    return static_cast<int32_t>(ok);
  });
}

extern "C" int32_t VTControlGetErrorString(char16_t* buffer_or_null, int32_t* size_bytes, int32_t code) {
  return api_call(
      "VTControlGetErrorString",
      [&]() -> int32_t {
        // The size pointer is required even for a size query with a null buffer.
        if (size_bytes == nullptr) return null_pointer;
        const std::u16string text = error_text(code);
        // An unknown code answers -3 rather than an empty text.
        if (text.empty()) return invalid_parameter;
        // The text's size is reported and the text written through size_bytes and buffer_or_null.
        return deliver_text_bytes(text, buffer_or_null, size_bytes);
      },
      buffer_or_null, static_cast<const int32_t*>(size_bytes), code);
}

extern "C" int32_t VTControlSetAppName(const char16_t* name) {
  return api_call(
      "VTControlSetAppName",
      [&]() -> int32_t {
        if (name == nullptr) return null_pointer;
        // The name is only checked to be non-empty within its first 256 units. It is not kept.
        return from_c_text(name, 256).empty() ? invalid_parameter : ok;
      },
      name);
}

extern "C" int32_t VTControlSetCallback(VTEventCallback callback, void* context) {
  return api_call(
      "VTControlSetCallback",
      [&]() -> int32_t {
        // Not under the simulator's lock: removal waits for a running invocation, which may
        // itself be calling into the library.
        simulator::instance().events().set_callback(callback, context);
        // Registration cannot fail here, so the answer is always 0 unless set_callback throws.
        return ok;
      },
      reinterpret_cast<const void*>(callback), static_cast<const void*>(context));
}
