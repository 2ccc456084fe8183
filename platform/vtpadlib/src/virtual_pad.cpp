/*
 * Simulates one pad: its display, hot spots, scroll area, signing rectangle and capture. Pen
 * samples in display pixels enter through pen(): a touch-down on an active hot spot fires it and
 * the rest of that stroke is ignored; otherwise a drag inside the scroll area scrolls, and during
 * a capture the sample is recorded in sensor units and inked. Events leave through the event_sink
 * as type 1 (hot-spot id), 3 (scroll position) or 4 (captured point). The capture runs from
 * start_capture() to stopped or confirmed; retry restarts it from the screen saved at its start,
 * and cancel returns it to idle.
 */
#include "virtual_pad.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstring>

#include "error_codes.h"

namespace vtpadsim {

namespace {

// Lays each value out as four bytes in native order, one after another; {3, 7} gives an eight-byte
// payload.
std::vector<uint8_t> pack(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(int32_t));
  std::size_t offset = 0;
  for (int32_t value : values) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    offset += sizeof value;
  }
  return bytes;
}

// UTC to the second; the 19 characters and their terminator fit the 32-byte buffer.
std::string utc_timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace

virtual_pad::virtual_pad(pad_spec spec)
    : spec_(std::move(spec)),
      display_(spec_.display_width, spec_.display_height, spec_.memories),
      sample_rate_mode_(spec_.sample_rate_mode) {}

// Resets sensor and capture but keeps the sample-rate mode, the connection and, unless
// erase_display, what the display shows.
void virtual_pad::open(bool erase_display) {
  open_ = true;
  sign_rect_.reset();
  scroll_area_.reset();
  pen_scrolling_ = false;
  hot_spots_.clear();
  next_hot_spot_id_ = 0;
  pen_down_ = false;
  stroke_on_hot_spot_ = false;
  ink_connected_ = false;
  state_ = capture_state::idle;
  points_.clear();
  display_.reset_store_allocation();
  if (erase_display) display_.erase();
}

void virtual_pad::close() {
  // A stopped or confirmed capture keeps its state and points, so its signature stays available
  // after closing.
  open_ = false;
  if (state_ == capture_state::capturing) state_ = capture_state::idle;
}

void virtual_pad::set_sample_rate_mode(int32_t mode) {
  // samples_per_second answers 0 for a mode it does not know.
  if (samples_per_second(mode) == 0) throw error(invalid_parameter, "sample-rate mode");
  sample_rate_mode_ = mode;
}

void virtual_pad::set_sign_rect(int32_t left, int32_t top, int32_t width, int32_t height) {
  sign_rect_ = resolve_rect(left, top, width, height, display_.width(), display_.height());
}

void virtual_pad::set_scroll_area(int32_t left, int32_t top, int32_t width, int32_t height) {
  scroll_area_ = resolve_rect(left, top, width, height, display_.width(), display_.height());
}

void virtual_pad::set_pen_scrolling(int32_t enable) {
  if (enable != 0 && enable != 1) throw error(invalid_parameter, "pen scrolling");
  pen_scrolling_ = enable == 1;
}

int32_t virtual_pad::add_hot_spot(int32_t left, int32_t top, int32_t width, int32_t height, int32_t scroll_type) {
  if (scroll_type != -1 && (scroll_type < scroll_up || scroll_type > scroll_right)) {
    throw error(invalid_parameter, "scroll hot-spot type");
  }
  const rect area = resolve_rect(left, top, width, height, display_.width(), display_.height());
  // Ids count up from 0 and start again at 0 only after open() or clear_hot_spots().
  hot_spots_.push_back(hot_spot{next_hot_spot_id_, area, hot_spot_active, scroll_type});
  return next_hot_spot_id_++;
}

void virtual_pad::set_hot_spot_mode(int32_t mode, int32_t id) {
  if (mode != hot_spot_inactive && mode != hot_spot_active) throw error(invalid_parameter, "hot-spot mode");
  auto found = std::find_if(hot_spots_.begin(), hot_spots_.end(), [id](const hot_spot& s) { return s.id == id; });
  if (found == hot_spots_.end()) throw error(invalid_parameter, "hot-spot id");
  found->mode = mode;
}

void virtual_pad::clear_hot_spots() {
  hot_spots_.clear();
  next_hot_spot_id_ = 0;
}

int32_t virtual_pad::scale_to_display(int32_t value) const {
  // Cut toward zero, so x and -x scale symmetrically, and the last sensor unit stays on the last
  // pixel: rounded, unit 5460 of 5461 would land on pixel 640 of 640, and a caller that asks for
  // three units a pixel would get 1920 of 1920.
  return static_cast<int32_t>(static_cast<int64_t>(value) * spec_.display_width / spec_.sensor_width);
}

// With three sensor units a pixel, pixel 10.2 gives ceil(30.6) = 31, and 31 scaled back is pixel
// 10; positions left of or beyond the display are clamped to 0 or sensor_extent - 1.
int32_t virtual_pad::to_sensor(double pixels, int32_t sensor_extent) const {
  // The first sensor unit at or after the position, so that scaling back gives the pixel again.
  const double units = std::ceil(pixels * spec_.sensor_width / spec_.display_width);
  return static_cast<int32_t>(std::clamp(units, 0.0, static_cast<double>(sensor_extent - 1)));
}

bool virtual_pad::reacts_to(double x, double y) const {
  return hot_spot_at(x, y) != nullptr || (pen_scrolling_ && scroll_area_ && scroll_area_->contains(x, y));
}

int32_t virtual_pad::last_captured_time() const {
  return state_ == capture_state::capturing && !points_.empty() ? points_.back().time : 0;
}

const hot_spot* virtual_pad::hot_spot_at(double x, double y) const {
  // The spot added last lies on top.
  for (auto it = hot_spots_.rbegin(); it != hot_spots_.rend(); ++it) {
    if (it->mode == hot_spot_active && it->area.contains(x, y)) return &*it;
  }
  return nullptr;
}

void virtual_pad::trigger(const hot_spot& spot, const event_sink& sink) {
  // An ordinary spot only reports its id; a scroll spot moves by the display's scroll speed on one
  // axis, so scroll_left at speed 20 gives dx -20, dy 0.
  if (spot.scroll_type < 0) {
    sink(1, pack({spot.id}));
    return;
  }
  const int32_t step = display_.scroll_speed();
  const int32_t dx = spot.scroll_type == scroll_left ? -step : (spot.scroll_type == scroll_right ? step : 0);
  const int32_t dy = spot.scroll_type == scroll_up ? -step : (spot.scroll_type == scroll_down ? step : 0);
  // The position event goes out only when scroll_by reports a move.
  if (display_.scroll_by(dx, dy)) {
    const auto [x, y] = display_.scroll_pos();
    sink(3, pack({x, y}));
  }
}

void virtual_pad::pen(double x, double y, int32_t pressure, int32_t time_ms, const event_sink& sink) {
  const bool touching = pressure > 0;
  // A touch-down is a touching sample after a lifted one; only then is a hot spot looked for, so
  // sliding onto a spot does not fire it.
  if (touching && !pen_down_) {
    const hot_spot* spot = hot_spot_at(x, y);
    stroke_on_hot_spot_ = spot != nullptr;
    if (spot != nullptr) trigger(*spot, sink);
  }
  if (!stroke_on_hot_spot_) {
    // Requiring pen_down_ keeps the touch-down sample itself from scrolling; moving the pen from x
    // 100 to 90 scrolls by +10.
    if (pen_scrolling_ && scroll_area_ && touching && pen_down_ && scroll_area_->contains(x, y)) {
      // Dragging moves the content with the pen, as on a touch screen.
      if (display_.scroll_by(static_cast<int32_t>(std::lround(last_x_ - x)),
                             static_cast<int32_t>(std::lround(last_y_ - y)))) {
        const auto [sx, sy] = display_.scroll_pos();
        sink(3, pack({sx, sy}));
      }
    } else if (state_ == capture_state::capturing) {
      record(x, y, pressure, time_ms, sink);
    }
  }
  // Cleared only after the lift sample has itself been ignored, so the whole stroke on the spot
  // stays out of the capture.
  if (!touching) stroke_on_hot_spot_ = false;
  pen_down_ = touching;
  // Updated for every sample, recorded or not, so the next ink segment or drag starts from here.
  last_x_ = x;
  last_y_ = y;
}

bool virtual_pad::press(double x, double y, const event_sink& sink) {
  const hot_spot* spot = hot_spot_at(x, y);
  if (spot == nullptr) return false;
  trigger(*spot, sink);
  return true;
}

void virtual_pad::record(double x, double y, int32_t pressure, int32_t time_ms, const event_sink& sink) {
  // Breaking the ink here keeps a stroke that re-enters the field from drawing a line across the
  // gap.
  if (sign_rect_ && !sign_rect_->contains(x, y)) {
    ink_connected_ = false;  // the stroke leaves the signing field
    return;
  }
  const int32_t sensor_x = to_sensor(x, spec_.sensor_width);
  const int32_t sensor_y = to_sensor(y, spec_.sensor_height);
  points_.push_back(captured_point{sensor_x, sensor_y, pressure, time_ms});
  sink(4, pack({sensor_x, sensor_y, pressure, time_ms}));
  // Ink needs two touching samples in a row inside the field; the segment is drawn in display
  // pixels, while the point is stored in sensor units.
  if (pressure > 0 && ink_connected_) display_.draw_ink(last_x_, last_y_, x, y);
  ink_connected_ = pressure > 0;
}

// May be called in any state; the visible screen is saved so retry_capture can bring it back.
void virtual_pad::start_capture() {
  capture_timestamp_ = utc_timestamp();
  points_.clear();
  ink_connected_ = false;
  display_.snapshot_visible();
  state_ = capture_state::capturing;
}

void virtual_pad::stop_capture() {
  if (state_ != capture_state::capturing) throw error(wrong_capture_state, "stop");
  state_ = capture_state::stopped;
}

void virtual_pad::confirm_capture() {
  // Confirming is allowed straight from capturing as well as after stop.
  if (state_ != capture_state::capturing && state_ != capture_state::stopped) {
    throw error(wrong_capture_state, "confirm");
  }
  state_ = capture_state::confirmed;
}

// Allowed from capturing, stopped or confirmed: the ink drawn is removed by restoring the saved
// screen and the capture gets a new timestamp.
void virtual_pad::retry_capture() {
  if (state_ == capture_state::idle) throw error(wrong_capture_state, "retry");
  display_.restore_visible();
  capture_timestamp_ = utc_timestamp();
  points_.clear();
  ink_connected_ = false;
  state_ = capture_state::capturing;
}

// Cancelling works in any state and always drops the points.
void virtual_pad::cancel_capture(int32_t erase) {
  if (erase != 0 && erase != 1) throw error(invalid_parameter, "erase");
  points_.clear();
  ink_connected_ = false;
  state_ = capture_state::idle;
  if (erase == 1) {
    // The signer's screen is cleared, whatever memory is the drawing target.
    const int32_t target = display_.target();
    display_.set_target(0, false);
    display_.erase();
    display_.set_target(target, false);
  }
}

bool virtual_pad::signature_available() const {
  return state_ == capture_state::stopped || state_ == capture_state::confirmed;
}

}  // namespace vtpadsim
