/*
 * Checks pen samples before a simulated pad applies them. Each check walks the whole batch and
 * throws on the first bad sample, so a batch either passes completely or is rejected with a
 * message that names the value.
 */
#include "pen_rules.h"

#include <sstream>

#include "error_codes.h"
#include "virtual_pad.h"

namespace vtpadsim {

std::string position_text(double x, double y) {
  std::ostringstream text;
  // Default stream formatting prints 12.0 as 12 and 12.5 as 12.5.
  text << '(' << x << ", " << y << ')';
  return text.str();
}

void check_samples_fit(const virtual_pad& pad, const std::vector<pen_sample>& samples) {
  const pad_spec& spec = pad.spec();
  for (const auto& sample : samples) {
    // The condition is written as a negated conjunction so that a NaN coordinate, for which every
    // comparison is false, is rejected as well.
    if (!(sample.x >= 0 && sample.y >= 0 && sample.x < spec.display_width && sample.y < spec.display_height)) {
      throw error(invalid_parameter, "pen point " + position_text(sample.x, sample.y) + " lies outside the " +
                                         std::to_string(spec.display_width) + " x " +
                                         std::to_string(spec.display_height) + " display");
    }
    // With max_pressure 1024, a pressure of 1023 passes and 1024 fails.
    if (sample.pressure < 0 || sample.pressure >= spec.max_pressure) {
      throw error(invalid_parameter, "pressure " + std::to_string(sample.pressure) + " lies outside 0 to " +
                                         std::to_string(spec.max_pressure - 1));
    }
  }
}

void check_time_order(const virtual_pad& pad, const std::vector<pen_sample>& samples) {
  // The check starts from the pad's last captured time, so a new batch cannot begin before the
  // previous one ended; equal times are accepted.
  int32_t previous = pad.last_captured_time();
  for (const auto& sample : samples) {
    if (sample.time_ms < 0) {
      throw error(invalid_parameter, "time_ms " + std::to_string(sample.time_ms) + " lies before the capture's start");
    }
    if (sample.time_ms < previous) {
      throw error(invalid_parameter, "time_ms " + std::to_string(sample.time_ms) + " goes back behind " +
                                         std::to_string(previous) + ", the time of the point before it");
    }
    previous = sample.time_ms;
  }
}

void check_heard(const virtual_pad& pad, const std::vector<pen_sample>& samples) {
  if (pad.state() == capture_state::capturing) return;
  for (const auto& sample : samples) {
    // One sample with positive pressure over a reacting spot is enough for the whole batch.
    if (sample.pressure > 0 && pad.reacts_to(sample.x, sample.y)) return;
  }
  throw error(wrong_capture_state,
              "no capture runs and the pen touches no active hot spot: start signing first, or tap a button with press");
}

}  // namespace vtpadsim
