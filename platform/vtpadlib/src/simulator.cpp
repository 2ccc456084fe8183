/*
 * A single simulator for the whole process owns the configured virtual pads and routes each driver
 * and control call to them. count records which connected pads match the port selection; the
 * indices given to open, close and disconnect are positions in that list. At most one pad is open
 * at a time, and pen, press and capture calls act on it. Events reach the caller through the
 * dispatcher. Starting an open, a capture or a reconfiguration first cancels any auto-signer
 * replay.
 */
#include "simulator.h"

#include <cstdlib>
#include <cstring>

#include "auto_signer.h"
#include "stderr_report.h"
#include "control_commands.h"
#include "dump_file.h"
#include "error_codes.h"
#include "image_files.h"
#include "instrumentation.h"
#include "line_server.h"
#include "pad_config.h"
#include "utf16.h"

namespace vtpadsim {

simulator& simulator::instance() {
  // The log outlives the simulator, whose threads may still record while it shuts down.
  instrumentation::instance();
  // Constructed after the instrumentation instance above, so it is destroyed before it.
  static simulator the_instance;
  return the_instance;
}

simulator::simulator() : auto_signer_(std::make_unique<auto_signer>(*this)) {
  // Function-local static initialisation finishes before any other thread can use the instance, so
  // no lock is taken here.
  apply_config_locked(load_config_from_environment());
  start_control_socket();
}

simulator::~simulator() {
  // The order matters: first stop accepting control lines, then the replaying auto signer, then
  // the dispatcher that delivers their events.
  control_socket_.reset();
  auto_signer_.reset();
  dispatcher_.stop();
}

void simulator::start_control_socket() {
  const char* path = std::getenv("VTPADSIM_CONTROL");
  // The socket is opened at most once, and only when the variable names a path.
  if (path == nullptr || *path == '\0' || control_socket_) return;
  try {
    control_socket_ = std::make_unique<simcontrol::line_server>(
        path, [this](const std::string& line) { return handle_control_line(*this, line); });
  } catch (const std::exception& e) {
    // If the socket cannot be opened, the failure is reported and the simulator runs without it.
    report_to_stderr(std::string("vtpadsim: control socket ") + path + " cannot be opened: " + e.what() + "\n");
  }
}

void simulator::apply_config_locked(sim_config config) {
  pads_.clear();
  for (auto& spec : config.pads) pads_.push_back(std::make_unique<virtual_pad>(std::move(spec)));
  auto_sign_ = config.auto_sign;
  // An empty text always parses, to a single everything item, so the dereference cannot fail.
  selection_ = *parse_port_selection("");
  // Forgetting the counted list makes the next indexed call count again over the new pads.
  counted_.reset();
  open_pad_.reset();
  open_index_ = -1;
  rsa_.reset_session();
}

event_sink simulator::sink() {
  return [this](uint32_t type, std::vector<uint8_t> data) { dispatcher_.post(type, std::move(data)); };
}

void simulator::set_ports(const std::u16string& selection) {
  auto parsed = parse_port_selection(to_utf8(selection));
  if (!parsed) throw error(invalid_parameter, "port selection");
  selection_ = std::move(*parsed);
}

int32_t simulator::count() {
  std::vector<std::size_t> found;
  // With pads HID, COM3 and COM5 and the selection "COM5;HID", counted_ becomes {0, 2} and count
  // returns 2.
  for (std::size_t i = 0; i < pads_.size(); ++i) {
    if (pads_[i]->connected() && selection_matches(selection_, pads_[i]->spec())) found.push_back(i);
  }
  counted_ = std::move(found);
  return static_cast<int32_t>(counted_->size());
}

virtual_pad& simulator::counted_pad(int32_t index) {
  if (!counted_) count();  // a caller that never counted sees the pads of the current selection
  if (index < 0 || static_cast<std::size_t>(index) >= counted_->size()) {
    throw error(index_out_of_range,
                "pad index " + std::to_string(index) + " is not among the " + std::to_string(counted_->size()) + " counted pads");
  }
  // Maps the caller's index through the counted list to a slot in pads_.
  return *pads_[(*counted_)[static_cast<std::size_t>(index)]];
}

void simulator::open(int32_t index, int32_t erase_display) {
  if (erase_display != 0 && erase_display != 1) throw error(invalid_parameter, "erase flag");
  virtual_pad& pad = counted_pad(index);
  if (!pad.connected()) throw error(pad_disconnected, "open");
  const std::size_t slot = (*counted_)[static_cast<std::size_t>(index)];
  // Opening the pad that is already open is allowed; opening any other pad is refused.
  if (open_pad_ && *open_pad_ != slot) throw error(pad_in_use, "another pad is open");
  end_capture_replay();
  pad.open(erase_display == 1);
  // A newly opened pad starts a fresh session: the page certificate and hash are forgotten.
  rsa_.reset_session();
  open_pad_ = slot;
  open_index_ = index;
}

void simulator::close(int32_t index) {
  // The index must map to the open slot; an index that maps elsewhere reports no_pad_open.
  if (!open_pad_ || !counted_ || index < 0 || static_cast<std::size_t>(index) >= counted_->size() ||
      (*counted_)[static_cast<std::size_t>(index)] != *open_pad_) {
    throw error(no_pad_open, "close");
  }
  end_capture_replay();
  pads_[*open_pad_]->close();
  open_pad_.reset();
  open_index_ = -1;
}

virtual_pad& simulator::open_pad() {
  if (!open_pad_) throw error(no_pad_open, "no pad is open");
  virtual_pad& pad = *pads_[*open_pad_];
  if (!pad.connected()) throw error(pad_disconnected, "the open pad is no longer connected");
  return pad;
}

void simulator::start_capture() {
  virtual_pad& pad = open_pad();
  end_capture_replay();
  pad.start_capture();
  // auto_sign_ is read at every start, so set_auto_sign takes effect with the next capture.
  if (auto_sign_) auto_signer_->start(pad);
}

void simulator::end_capture_replay() { auto_signer_->cancel(); }

void simulator::pen(const std::vector<pen_sample>& samples, pen_origin origin) {
  auto guard = lock();
  virtual_pad& pad = open_pad();
  check_samples_fit(pad, samples);
  // Samples from the control line get the stricter time and hit checks, while other origins get
  // only the bounds check. Every check runs before any sample is applied, so a rejected batch
  // changes nothing.
  if (origin == pen_origin::control_line) {
    check_time_order(pad, samples);
    check_heard(pad, samples);
  }
  const event_sink events = sink();
  for (const auto& sample : samples) pad.pen(sample.x, sample.y, sample.pressure, sample.time_ms, events);
}

void simulator::press(double x, double y) {
  auto guard = lock();
  // A false result from press means no active hot spot took the touch.
  if (!open_pad().press(x, y, sink())) throw error(invalid_parameter, "no active hot spot at " + position_text(x, y));
}

void simulator::disconnect(int32_t index) {
  auto guard = lock();
  virtual_pad& pad = counted_pad(index);
  if (!pad.connected()) throw error(pad_disconnected, "pad " + std::to_string(index) + " is already disconnected");
  // Compares addresses to tell whether the disconnected pad is the open one. open_pad_ stays set,
  // so later calls through open_pad() report pad_disconnected.
  const bool was_open = open_pad_ && &*pads_[*open_pad_] == &pad;
  if (was_open) end_capture_replay();
  pad.disconnect();
  // The driver reports the index under which the pad was opened or counted.
  dispatcher_.post(0, [index] {
    std::vector<uint8_t> bytes(sizeof index);
    std::memcpy(bytes.data(), &index, sizeof index);
    return bytes;
  }());
}

virtual_pad& simulator::pad_for_control(int32_t index) {
  if (index < 0) {
    // A negative index selects the open pad, without the connection check that open_pad() makes.
    if (!open_pad_) throw error(no_pad_open, "no pad is open");
    return *pads_[*open_pad_];
  }
  return counted_pad(index);
}

std::vector<uint8_t> simulator::png(int32_t index, int32_t memory) {
  auto guard = lock();
  return encode_memory(pad_for_control(index).display().memory(memory), png_file);
}

uint32_t simulator::pixel(int32_t index, int32_t memory, int32_t x, int32_t y) {
  auto guard = lock();
  const display_memory& source = pad_for_control(index).display().memory(memory);
  if (x < 0 || y < 0 || x >= source.width() || y >= source.height()) {
    throw error(invalid_parameter, "pixel " + position_text(x, y) + " lies outside the memory");
  }
  return source.pixel(x, y);
}

void simulator::dump_png(int32_t index, int32_t memory, const std::string& path) {
  // png takes the lock and releases it, so the file is written outside the lock.
  write_dump_file(path, png(index, memory));
}

void simulator::set_auto_sign(bool on) {
  auto_sign_ = on;
  if (!on) auto_signer_->cancel();
}

void simulator::configure(sim_config config) {
  auto guard = lock();
  auto_signer_->cancel();
  apply_config_locked(std::move(config));
}

void simulator::reset() {
  // The callback is dropped first so that events from the old configuration are not delivered.
  dispatcher_.set_callback(nullptr, nullptr);
  {
    auto guard = lock();
    auto_signer_->cancel();
    apply_config_locked(load_config_from_environment());
  }
  instrumentation::instance().clear_forced();
  instrumentation::instance().clear_log();
}

void simulator::shut_down() {
  dispatcher_.set_callback(nullptr, nullptr);
  {
    auto guard = lock();
    auto_signer_->cancel();
    if (open_pad_) pads_[*open_pad_]->close();
    open_pad_.reset();
    open_index_ = -1;
  }
  // The dispatcher is stopped after the lock is released.
  dispatcher_.stop();
}

}  // namespace vtpadsim
