// The test-control side: configuration, pen reports, disconnection, forced results, the call
// log and what the tablets were given.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "simulator.hpp"
#include "wgsssim_control.h"

using namespace wgsssim;

// CONTROL exports a function with C linkage and default visibility, so a test can look it up by
// name in the shared library.
#define CONTROL extern "C" __attribute__((visibility("default")))

namespace {

using lock = std::unique_lock<std::mutex>;

}  // namespace

// The simulator is reconfigured under its lock even when parsing fails. A bad text therefore
// leaves no tablet configured and returns -1. A null text counts as empty: it configures no tablet
// and returns 0.
CONTROL int32_t wgsssim_configure(const char* tablets) {
  auto specs = parse_tablets(tablets == nullptr ? "" : tablets);
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  sim.configure(specs.value_or(std::vector<tablet_spec>{}));
  return specs ? 0 : -1;
}

CONTROL int32_t wgsssim_pen(uint32_t index, const wgsssim_pen_sample* samples, size_t count, uint32_t record_size) {
  // Only the two pen record sizes are accepted. Each sample becomes a report one byte longer than
  // its record, and that report goes to every queue of the tablet.
  if (record_size != 8 && record_size != 10) return -1;
  if (samples == nullptr && count != 0) return -1;
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  if (index >= sim.devices.size()) return -1;
  for (std::size_t i = 0; i < count; ++i) sim.queue_pen(index, samples[i], record_size);
  return 0;
}

// Waits until no report is queued and none is handed out unfreed. The wait restarts with a fresh
// timeout each time a report is released, so a reader that keeps freeing reports can keep this
// waiting past timeout_ms. It returns -1 only when a whole timeout passes with no release and no
// idle state.
CONTROL int32_t wgsssim_wait_idle(int32_t timeout_ms) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  for (;;) {
    const std::size_t released = sim.reports_released;
    if (!sim.changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                              [&] { return sim.idle() || sim.reports_released != released; }))
      return -1;
    if (sim.idle()) return 0;
  }
}

CONTROL int32_t wgsssim_disconnect(uint32_t index) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  if (index >= sim.devices.size()) return -1;
  // The device is marked gone rather than removed, so tablet indices stay stable. Its queues lose
  // their pending reports, and the notify wakes readers in queue_read so they return
  // WGSS_DEVICE_GONE.
  sim.devices[index].gone = true;
  for (auto& [handle, q] : sim.queues)
    if (q.tablet == index) q.reports.clear();
  sim.changed.notify_all();
  return 0;
}

CONTROL void wgsssim_hold_reads(int32_t held) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  // While reads are held, queue_read never asks its predicate, so a read waits until a report
  // arrives or the hold ends.
  sim.reads_held = held != 0;
  sim.changed.notify_all();
}

CONTROL void wgsssim_force_result(uint32_t offset, int32_t result) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  // A result of 0 removes the entry, so that offset runs its normal code again. Any other value
  // makes that entry return it before doing anything else.
  if (result == 0)
    sim.forced.erase(offset);
  else
    sim.forced[offset] = result;
}

CONTROL size_t wgsssim_calls(uint32_t* offsets, size_t max) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  // At most max offsets are copied, oldest first, but the full count is returned, so a caller can
  // pass null first to learn the size.
  if (offsets != nullptr) std::copy_n(sim.calls.begin(), std::min(max, sim.calls.size()), offsets);
  return sim.calls.size();
}

CONTROL void wgsssim_clear_calls(void) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  sim.calls.clear();
}

CONTROL int32_t wgsssim_get_tablet_state(uint32_t index, struct wgsssim_tablet_state* state) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  if (state == nullptr || index >= sim.devices.size()) return -1;
  const device_state& d = sim.devices[index];
  *state = {};
  // The tablet counts as attached when any tablet object holds this device index.
  for (const auto& [handle, t] : sim.tablets)
    if (t.device == index) state->attached = 1;
  state->inking = d.inking;
  state->mode = d.mode;
  std::memcpy(state->pen_area, d.pen_area, sizeof state->pen_area);
  state->images_written = d.images_written;
  state->image_mode = d.image_mode;
  state->image_size = static_cast<uint32_t>(d.image.size());
  for (const auto& [handle, q] : sim.queues)
    if (q.tablet == index) ++state->queues;
  return 0;
}

CONTROL uint32_t wgsssim_image(uint32_t index, uint8_t* buffer, uint32_t size) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  if (index >= sim.devices.size()) return 0;
  const auto& image = sim.devices[index].image;
  // At most size bytes are copied, while the return is always the whole image size, so a null
  // buffer or a short size tells the caller how much room to give. An unknown index returns 0, the
  // same as an empty image.
  if (buffer != nullptr) std::memcpy(buffer, image.data(), std::min<std::size_t>(size, image.size()));
  return static_cast<uint32_t>(image.size());
}

CONTROL int32_t wgsssim_live_blocks(void) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  // Counts every block handed out by allocate and not yet passed to WacomGSS_free: tables, device
  // lists, records and reports alike.
  return static_cast<int32_t>(sim.blocks.size());
}
