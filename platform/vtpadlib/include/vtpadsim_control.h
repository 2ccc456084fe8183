/* Test control of the simulated pad driver, in process. Tests use it to act as the signer
   and as the hardware: pen points, hot-spot presses, disconnections, raw events, forced
   results, the call log and a reset. Results: 0 or a value on success, a negative driver code
   (see VTControlGetErrorString) on failure. */
#ifndef VTPAD_VTPADSIM_CONTROL_H
#define VTPAD_VTPADSIM_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VTPADSIM_API __attribute__((visibility("default")))
#else
#define VTPADSIM_API
#endif

/* One pen sample on the open pad, in display pixels (fractions allowed); pressure 0 = pen up. */
typedef struct vtpadsim_pen_point {
  double x;
  double y;
  int32_t pressure;
  int32_t time_ms;
} vtpadsim_pen_point;

/* Pen samples as the sensor would deliver them; all are checked before any is applied. */
VTPADSIM_API int32_t vtpadsim_inject_pen(const vtpadsim_pen_point* points, int32_t count);
/* Taps the active hot spot at a display position; negative when none is there. */
VTPADSIM_API int32_t vtpadsim_press(double x, double y);
/* Unplugs the pad that the last count named index; its event type 0 carries the index. */
VTPADSIM_API int32_t vtpadsim_disconnect(int32_t index);
/* Any event as the driver would deliver it; data may be null (then size_bytes is passed as is). */
VTPADSIM_API int32_t vtpadsim_inject_event(uint32_t type, const void* data, int32_t size_bytes);
/* Waits until every event queued so far has been delivered; 0, or -1 on timeout. */
VTPADSIM_API int32_t vtpadsim_wait_events(int32_t timeout_ms);

/* The next `times` calls of the named driver function (times < 0: all until cleared, 0: clear
   this one) return code without doing anything. */
VTPADSIM_API int32_t vtpadsim_force_result(const char* function_name, int32_t code, int32_t times);
VTPADSIM_API void vtpadsim_clear_forced_results(void);

/* The call log: one entry per driver call, "Name(arg, ...) = result"; texts in quotes, null
   pointers as null, pointed-to sizes as &value. entry copies one entry with its terminating
   zero and returns the bytes it needs (zero included); nothing is written when size is too small. */
VTPADSIM_API int32_t vtpadsim_call_log_size(void);
VTPADSIM_API int32_t vtpadsim_call_log_entry(int32_t index, char* buffer, int32_t size);
VTPADSIM_API void vtpadsim_clear_call_log(void);

/* Back to the configuration of the environment: pads reloaded, callback removed, no pad open,
   log and forced results cleared. */
VTPADSIM_API int32_t vtpadsim_reset(void);
/* Replaces the pads by a configuration in the JSON form of VTPADSIM_CONFIG; -3 when invalid. */
VTPADSIM_API int32_t vtpadsim_configure_json(const char* json);
/* Replaying a sample signature when a capture starts, then pressing OK: 1 on, 0 off. */
VTPADSIM_API int32_t vtpadsim_set_auto_sign(int32_t on);

/* Image memories: index -1 is the open pad, otherwise a counted pad. */
VTPADSIM_API int32_t vtpadsim_dump_png(int32_t index, int32_t memory, const char* path);
/* 0x00RRGGBB of one pixel, or a negative code. */
VTPADSIM_API int64_t vtpadsim_pixel(int32_t index, int32_t memory, int32_t x, int32_t y);
/* Number of samples the open pad has captured (pen-up samples included). */
VTPADSIM_API int32_t vtpadsim_captured_points(void);
/* Number of signature images the driver has rendered in this process, for every pad. */
VTPADSIM_API int32_t vtpadsim_signature_images_rendered(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace vtpadsim {

/* The whole call log. */
inline std::vector<std::string> call_log() {
  std::vector<std::string> entries;
  const int32_t count = vtpadsim_call_log_size();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t needed = vtpadsim_call_log_entry(i, nullptr, 0);
    if (needed <= 0) break;
    std::string entry(static_cast<std::size_t>(needed), '\0');
    if (vtpadsim_call_log_entry(i, entry.data(), needed) < 0) break;
    entry.resize(static_cast<std::size_t>(needed) - 1);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vtpadsim
#endif

#endif
