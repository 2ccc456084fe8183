// The pen handlers: button tracking on the signing screen and point events.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "wacom/wacom_bridge.hpp"
#include "wacom/wacom_reader.hpp"
#include "wacom/wacom_records.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr uint32_t event_hot_spot = 1;
constexpr uint32_t event_point = 4;

// Milliseconds since an arbitrary start, wrapping at 32 bits like a tick count.
int32_t tick_count() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

// Display coordinates never leave the 32-bit range, whatever the factors.
int32_t to_int(double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

int32_t round_half_away(double x) { return to_int(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5)); }

}  // namespace

int32_t wacom_bridge::pen_handler_8(void*, uint32_t size, const uint8_t* record) {
  reader_run* run = reader_run::current;
  return run == nullptr ? 1 : run->bridge->pen(0, size, record);
}

int32_t wacom_bridge::pen_handler_10(void*, uint32_t size, const uint8_t* record) {
  reader_run* run = reader_run::current;
  return run == nullptr ? 1 : run->bridge->pen(1, size, record);
}

int32_t wacom_bridge::hit_button(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < 3; ++i) {
    const rectangle& r = button_areas_[static_cast<std::size_t>(i)];
    if (r[0] < x && x < r[2] && r[1] < y && y < r[3]) return i + 1;
  }
  return 0;
}

void wacom_bridge::track_button(int32_t button, bool pen_down) {
  if (pen_down) {
    if (pressed_button_ == 0) pressed_button_ = button != 0 ? button : -1;
    return;
  }
  if (pressed_button_ == 0) return;
  if (button > 0 && button == pressed_button_ && event_callback_ != nullptr)
    reader_run::current->events.push_back({event_hot_spot, {button, 0, 0, 0}, 4});
  pressed_button_ = 0;
}

// Runs on the reader thread inside the library's dispatch, under mutex_.
int32_t wacom_bridge::pen(int handler, uint32_t size, const uint8_t* record) {
  if (record == nullptr || size != (handler == 0 ? 8u : 10u)) return 1;
  const bool in_range = record[0] != 0;
  const bool touching = record[1] != 0;
  const int32_t pressure = wacom_records::read16(record + 2);
  const int32_t x = wacom_records::read16(record + 4);
  const int32_t y = wacom_records::read16(record + 6);
  int32_t& previous = previous_pressure_[static_cast<std::size_t>(handler)];
  if (!in_range) return 0;
  if (previous == 0 && pressure == 0) return 0;  // the pen hovers

  const double display_x = static_cast<double>(static_cast<float>(x) * x_factor_);
  const double display_y = static_cast<double>(static_cast<float>(y) * y_factor_);
  const int32_t tracked = handler == 0 ? hit_button(to_int(std::trunc(display_x)), to_int(std::trunc(display_y)))
                                       : hit_button(round_half_away(display_x), round_half_away(display_y));
  track_button(tracked, touching);

  pending_event point{event_point, {x, y, pressure, tick_count()}, 16};
  const int32_t button = hit_button(round_half_away(display_x), round_half_away(display_y));
  if (button == 0) {
    // A stroke begins with pressure 0 and ends with a positive one.
    if (previous == 0)
      point.data[2] = 0;
    else if (point.data[2] == 0)
      point.data[2] = 1;
    // The signature keeps what the page is shown, so that both draw the same strokes.
    samples_.push_back(point.data);
    if (event_callback_ != nullptr) reader_run::current->events.push_back(point);
  }
  previous = pressure;  // the pen's own pressure, so that only a stroke's first sample counts as its start
  return 0;
}

}  // namespace websocket::applications::vtpadserver
