// The process-wide state of the simulated driver: the configured pads, the port selection and
// count, the open pad, the event thread and the helpers that drive pads without hardware.
// Every driver function holds lock() while it reads or changes pads; the event callback runs
// without it, so a callback may call back into the library.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "event_dispatcher.h"
#include "pad_spec.h"
#include "pen_rules.h"
#include "port_selection.h"
#include "rsa_state.h"
#include "virtual_pad.h"

namespace simcontrol {
class line_server;
}

namespace vtpadsim {

class auto_signer;

// Who moves the pen. The in-process control acts as the sensor itself, which delivers whatever
// the hand does. A control line is a request from another program: one that would go unheard
// (no capture runs and it touches nothing that reacts) or that puts times out of order is refused.
enum class pen_origin { sensor, control_line };

class simulator {
 public:
  static simulator& instance();
  ~simulator();

  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  // Device family; callers hold lock().
  void set_ports(const std::u16string& selection);
  int32_t count();
  virtual_pad& counted_pad(int32_t index);  // connected or not
  void open(int32_t index, int32_t erase_display);
  void close(int32_t index);
  virtual_pad& open_pad();  // throws no_pad_open or pad_disconnected
  int32_t open_index() const { return open_index_; }
  rsa_state& rsa() { return rsa_; }

  event_dispatcher& events() { return dispatcher_; }
  event_sink sink();

  // Test control; each takes lock() itself.
  void pen(const std::vector<pen_sample>& samples, pen_origin origin);  // throws error on bad samples
  void press(double x, double y);                    // throws when no hot spot is there
  void disconnect(int32_t index);
  void dump_png(int32_t index, int32_t memory, const std::string& path);  // index -1: the open pad
  std::vector<uint8_t> png(int32_t index, int32_t memory);
  uint32_t pixel(int32_t index, int32_t memory, int32_t x, int32_t y);  // throws when outside
  void set_auto_sign(bool on);
  bool auto_sign() const { return auto_sign_.load(); }
  void configure(sim_config config);
  void reset();

  // Capture control with the auto-signer's start and stop; callers hold lock().
  void start_capture();
  void end_capture_replay();

  // VTControlExit: stops the threads and closes the open pad; the library may be used again.
  void shut_down();

 private:
  simulator();
  void apply_config_locked(sim_config config);
  virtual_pad& pad_for_control(int32_t index);
  void start_control_socket();

  std::mutex mutex_;
  std::vector<std::unique_ptr<virtual_pad>> pads_;
  std::vector<port_item> selection_;
  std::optional<std::vector<std::size_t>> counted_;
  std::optional<std::size_t> open_pad_;
  int32_t open_index_ = -1;
  rsa_state rsa_;
  std::atomic<bool> auto_sign_{false};
  event_dispatcher dispatcher_;
  std::unique_ptr<auto_signer> auto_signer_;
  std::unique_ptr<simcontrol::line_server> control_socket_;
};

}  // namespace vtpadsim
