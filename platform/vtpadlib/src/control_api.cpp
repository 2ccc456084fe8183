// The in-process test control: the exported vtpadsim_* functions.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "error_codes.h"
#include "instrumentation.h"
#include "pad_config.h"
#include "signature_output.h"
#include "simulator.h"
#include "vtpadsim_control.h"

using namespace vtpadsim;

namespace {

// Control calls are not logged, so that the log shows only what the system under test did.
template <class Body>
int32_t control(Body&& body) {
  // Unlike api_call, this neither logs nor consults forced results. A failed allocation becomes
  // not_created and any other foreign exception becomes failed, so nothing leaves the C interface.
  try {
    return body();
  } catch (const error& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return not_created;
  } catch (...) {
    return failed;
  }
}

}  // namespace

extern "C" int32_t vtpadsim_inject_pen(const vtpadsim_pen_point* points, int32_t count) {
  return control([&]() -> int32_t {
    // Every point is copied into a pen_sample before the simulator sees any of them;
    // pen_origin::sensor sets them apart from points sent over the control socket.
    if (points == nullptr || count <= 0) return invalid_parameter;
    std::vector<pen_sample> samples;
    samples.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) samples.push_back({points[i].x, points[i].y, points[i].pressure, points[i].time_ms});
    simulator::instance().pen(samples, pen_origin::sensor);
    return ok;
  });
}

extern "C" int32_t vtpadsim_press(double x, double y) {
  return control([&]() -> int32_t {
    simulator::instance().press(x, y);
    return ok;
  });
}

extern "C" int32_t vtpadsim_disconnect(int32_t index) {
  return control([&]() -> int32_t {
    simulator::instance().disconnect(index);
    return ok;
  });
}

extern "C" int32_t vtpadsim_inject_event(uint32_t type, const void* data, int32_t size_bytes) {
  return control([&]() -> int32_t {
    auto& events = simulator::instance().events();
    // A null data skips the size check, so any size_bytes, negative included, reaches post_null.
    // Otherwise the bytes are copied into a vector, so the caller may free its buffer once this
    // returns.
    if (data == nullptr) {
      events.post_null(type, size_bytes);
      return ok;
    }
    if (size_bytes < 0) return invalid_parameter;
    const auto* bytes = static_cast<const uint8_t*>(data);
    events.post(type, std::vector<uint8_t>(bytes, bytes + size_bytes));
    return ok;
  });
}

extern "C" int32_t vtpadsim_wait_events(int32_t timeout_ms) {
  return control([&]() -> int32_t {
    // A false from wait_idle, which is the timeout, becomes failed.
    return simulator::instance().events().wait_idle(std::chrono::milliseconds(timeout_ms)) ? ok : failed;
  });
}

extern "C" int32_t vtpadsim_force_result(const char* function_name, int32_t code, int32_t times) {
  return control([&]() -> int32_t {
    if (function_name == nullptr) return null_pointer;
    instrumentation::instance().force(function_name, code, times);
    return ok;
  });
}

extern "C" void vtpadsim_clear_forced_results(void) {
  // The result is dropped; control serves only to keep exceptions in.
  control([] {
    instrumentation::instance().clear_forced();
    return 0;
  });
}

extern "C" int32_t vtpadsim_call_log_size(void) {
  return control([] { return static_cast<int32_t>(instrumentation::instance().log_size()); });
}

extern "C" int32_t vtpadsim_call_log_entry(int32_t index, char* buffer, int32_t size) {
  return control([&]() -> int32_t {
    // A negative index is refused before the cast to size_t, which would turn it into a huge
    // index.
    if (index < 0) return index_out_of_range;
    const std::optional<std::string> found = instrumentation::instance().log_entry(static_cast<std::size_t>(index));
    if (!found) return index_out_of_range;
    const std::string& entry = *found;
    // needed counts the zero, so a 10-character entry needs 11. The entry is copied only into a
    // buffer of at least 11, yet 11 is returned either way, so a null buffer serves as the size
    // query.
    const auto needed = static_cast<int32_t>(entry.size() + 1);
    if (buffer != nullptr && size >= needed) std::memcpy(buffer, entry.c_str(), entry.size() + 1);
    return needed;
  });
}

extern "C" void vtpadsim_clear_call_log(void) {
  control([] {
    instrumentation::instance().clear_log();
    return 0;
  });
}

extern "C" int32_t vtpadsim_reset(void) {
  return control([] {
    simulator::instance().reset();
    return static_cast<int32_t>(ok);
  });
}

extern "C" int32_t vtpadsim_configure_json(const char* json) {
  return control([&]() -> int32_t {
    if (json == nullptr) return null_pointer;
    std::istringstream in(json);
    sim_config config;
    try {
      // Only a runtime_error from the parser counts as an invalid text. The configuration is
      // applied only after the whole text has parsed, so a refused text leaves the pads as they
      // were.
      config = parse_config(in);
    } catch (const std::runtime_error&) {
      return invalid_parameter;
    }
    simulator::instance().configure(std::move(config));
    return ok;
  });
}

extern "C" int32_t vtpadsim_set_auto_sign(int32_t on) {
  return control([&]() -> int32_t {
    // Any value besides 0 and 1, such as 2, is refused rather than taken as on.
    if (on != 0 && on != 1) return invalid_parameter;
    simulator::instance().set_auto_sign(on == 1);
    return ok;
  });
}

extern "C" int32_t vtpadsim_dump_png(int32_t index, int32_t memory, const char* path) {
  return control([&]() -> int32_t {
    if (path == nullptr) return null_pointer;
    simulator::instance().dump_png(index, memory, path);
    return ok;
  });
}

extern "C" int64_t vtpadsim_pixel(int32_t index, int32_t memory, int32_t x, int32_t y) {
  // The result is int64_t, so errors are caught here instead of through control; a failed
  // allocation comes back as failed, not not_created.
  try {
    return simulator::instance().pixel(index, memory, x, y);
  } catch (const error& e) {
    return e.code();
  } catch (...) {
    return failed;
  }
}

extern "C" int32_t vtpadsim_captured_points(void) {
  return control([] {
    auto& sim = simulator::instance();
    // The count is read under the simulator's lock, which auto_signer also holds while it appends
    // pen samples.
    auto guard = sim.lock();
    return static_cast<int32_t>(sim.open_pad().points().size());
  });
}

extern "C" int32_t vtpadsim_signature_images_rendered(void) { return signature_images_rendered(); }

namespace {

// A test or demo that drives the pads from another process needs the control socket as soon
// as the program has loaded the driver, before the program's first driver call.
__attribute__((constructor)) void open_control_socket_when_asked() {
  // getenv only tests presence, so an empty VTPADSIM_CONTROL also builds the simulator; as a
  // constructor function this runs when the library is loaded.
  if (std::getenv("VTPADSIM_CONTROL") == nullptr) return;
  try {
    simulator::instance();
  } catch (...) {
    // Reported on standard error by the simulator; the driver still loads.
  }
}

}  // namespace
