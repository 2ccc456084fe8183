// One simulated pad: its configuration, connection, display, sensor and capture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "geometry.h"
#include "pad_display.h"
#include "pad_spec.h"

namespace vtpadsim {

enum class capture_state : int32_t { idle = 0, capturing = 1, stopped = 2, confirmed = 3 };

enum hot_spot_mode : int32_t { hot_spot_inactive = 0, hot_spot_active = 1 };

// Scroll hot-spot types: which way one press moves the scroll position.
enum scroll_direction : int32_t { scroll_up = 0, scroll_down = 1, scroll_left = 2, scroll_right = 3 };

struct hot_spot {
  int32_t id;
  rect area;
  int32_t mode = hot_spot_active;
  int32_t scroll_type = -1;  // -1: an ordinary hot spot
};

struct captured_point {
  int32_t x;  // sensor units
  int32_t y;
  int32_t pressure;
  int32_t time;

  bool operator==(const captured_point&) const = default;
};

// Event type and payload, as the callback receives them.
using event_sink = std::function<void(uint32_t type, std::vector<uint8_t> data)>;

class virtual_pad {
 public:
  explicit virtual_pad(pad_spec spec);

  const pad_spec& spec() const { return spec_; }
  bool connected() const { return connected_; }
  void disconnect() { connected_ = false; }
  pad_display& display() { return display_; }
  const pad_display& display() const { return display_; }

  // Opening starts a fresh sensor and capture; erasing clears what the signer sees.
  void open(bool erase_display);
  void close();
  bool is_open() const { return open_; }

  // Sensor.
  int32_t sample_rate_mode() const { return sample_rate_mode_; }
  void set_sample_rate_mode(int32_t mode);
  void set_sign_rect(int32_t left, int32_t top, int32_t width, int32_t height);
  void clear_sign_rect() { sign_rect_.reset(); }
  const std::optional<rect>& sign_rect() const { return sign_rect_; }
  void set_scroll_area(int32_t left, int32_t top, int32_t width, int32_t height);
  void set_pen_scrolling(int32_t enable);
  int32_t add_hot_spot(int32_t left, int32_t top, int32_t width, int32_t height, int32_t scroll_type);
  void set_hot_spot_mode(int32_t mode, int32_t id);
  void clear_hot_spots();
  const std::vector<hot_spot>& hot_spots() const { return hot_spots_; }

  // Sensor units to display pixels (the horizontal ratio serves both axes), cut toward zero:
  // every unit of the sensor lies on the display.
  int32_t scale_to_display(int32_t value) const;

  // Whether a touch at the position does anything without a capture: an active hot spot is
  // there, or the pen scrolls there.
  bool reacts_to(double x, double y) const;
  // The time of the last point of the running capture; 0 before the first one.
  int32_t last_captured_time() const;

  // One pen sample in display pixels; raises the events it causes.
  void pen(double x, double y, int32_t pressure, int32_t time_ms, const event_sink& sink);
  // A tap on the hot spot at a display position; false when no active hot spot is there.
  bool press(double x, double y, const event_sink& sink);

  // Capture.
  capture_state state() const { return state_; }
  void start_capture();
  void stop_capture();
  void confirm_capture();
  void retry_capture();
  void cancel_capture(int32_t erase);
  const std::vector<captured_point>& points() const { return points_; }
  // The signature is available once the capture is stopped or confirmed.
  bool signature_available() const;
  // When the capture started, UTC "YYYY-MM-DD HH:MM:SS"; fixed per capture so that repeated
  // queries give the same SignData.
  const std::string& capture_timestamp() const { return capture_timestamp_; }

 private:
  const hot_spot* hot_spot_at(double x, double y) const;
  // A display position in sensor units within 0 to sensor_extent - 1, by the horizontal ratio.
  int32_t to_sensor(double pixels, int32_t sensor_extent) const;
  void trigger(const hot_spot& spot, const event_sink& sink);
  void record(double x, double y, int32_t pressure, int32_t time_ms, const event_sink& sink);

  pad_spec spec_;
  bool connected_ = true;
  bool open_ = false;
  pad_display display_;

  int32_t sample_rate_mode_;
  std::optional<rect> sign_rect_;
  std::optional<rect> scroll_area_;
  bool pen_scrolling_ = false;
  std::vector<hot_spot> hot_spots_;
  int32_t next_hot_spot_id_ = 0;

  // The pen's last sample, to find touch-downs, strokes and drags.
  bool pen_down_ = false;
  bool stroke_on_hot_spot_ = false;
  double last_x_ = 0;
  double last_y_ = 0;
  bool ink_connected_ = false;

  capture_state state_ = capture_state::idle;
  std::vector<captured_point> points_;
  std::string capture_timestamp_;
};

}  // namespace vtpadsim
