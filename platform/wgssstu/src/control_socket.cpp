// The control socket named by WGSSSIM_CONTROL: a page, a demo or a test in another process
// moves the simulated tablet's pen, presses its screen's buttons and pulls it, one JSON object
// per line. Positions are display pixels, as on the screen the tablet shows; they reach the
// reader in sensor units, as a real tablet reports them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control_request.h"
#include "line_server.h"
#include "pen_replays.hpp"
#include "simulator.hpp"
#include "wgsssim_control.h"

namespace wgsssim {
namespace {

using simcontrol::bad_request;
using simcontrol::field;
using simcontrol::json;
using simcontrol::number;
using simcontrol::whole_number;

// A pen request replays its points in real time; this keeps one line from replaying for long.
constexpr int32_t longest_replay_ms = 60000;

// The tablet a request names: "index", or the first one.
int32_t tablet_index(const json& request) {
  const auto named = request.find("index");
  return named == request.end() ? 0 : whole_number(*named, "index");
}

// The named tablet, still there and being read.
tablet_spec readable_tablet(const json& request, uint32_t& index) {
  const int32_t given = tablet_index(request);
  simulator& sim = simulator::instance();
  std::lock_guard guard(sim.mutex);
  if (given < 0 || static_cast<std::size_t>(given) >= sim.devices.size()) throw bad_request("no tablet has that index");
  index = static_cast<uint32_t>(given);
  if (sim.devices[index].gone) throw bad_request("the tablet has been disconnected");
  bool read = false;
  for (const auto& [handle, q] : sim.queues) read = read || q.tablet == index;
  if (!read) throw bad_request("no capture reads the tablet: start one first");
  return sim.devices[index].spec;
}

// A display position in sensor units.
uint16_t to_sensor(double pixels, uint16_t display, uint16_t sensor) {
  return static_cast<uint16_t>(std::lround(pixels * sensor / display));
}

wgsssim_pen_sample sample_at(const tablet_spec& spec, double x, double y, int32_t pressure) {
  if (!(x >= 0 && y >= 0 && x < spec.display_width && y < spec.display_height))
    throw bad_request("the point lies outside the display");
  if (pressure < 0 || pressure > spec.max_pressure) throw bad_request("the pressure lies outside the tablet's range");
  return {1, static_cast<uint8_t>(pressure > 0 ? 1 : 0), static_cast<uint16_t>(pressure),
          to_sensor(x, spec.display_width, spec.sensor_x), to_sensor(y, spec.display_height, spec.sensor_y)};
}

std::vector<pen_point> read_points(const json& points, const tablet_spec& spec) {
  if (!points.is_array() || points.empty()) throw bad_request("\"points\" must be a non-empty array");
  std::vector<pen_point> read;
  for (const json& point : points) {
    if (!point.is_array() || point.size() != 4) throw bad_request("each point must be [x, y, pressure, time_ms]");
    const int32_t time = whole_number(point[3], "time_ms");
    if (!read.empty() && time < read.back().time_ms) throw bad_request("the times must not go back");
    if (time < 0 || (!read.empty() && time - read.front().time_ms > longest_replay_ms))
      throw bad_request("the times must lie from 0 to 60000 ms after the first point");
    read.push_back({sample_at(spec, number(point[0], "x"), number(point[1], "y"), whole_number(point[2], "pressure")),
                    time});
  }
  return read;
}

// The pen goes down at the position and comes up there: the button under it is pressed.
void press(const json& request) {
  simcontrol::only_keys(request, {"cmd", "x", "y", "index"});
  uint32_t index = 0;
  const tablet_spec spec = readable_tablet(request, index);
  const double x = number(field(request, "x"), "x"), y = number(field(request, "y"), "y");
  const wgsssim_pen_sample down_and_up[] = {sample_at(spec, x, y, std::max(1, spec.max_pressure / 2)),
                                            sample_at(spec, x, y, 0)};
  wgsssim_pen(index, down_and_up, 2, 10);
}

void disconnect(const json& request) {
  simcontrol::only_keys(request, {"cmd", "index"});
  const int32_t index = tablet_index(request);
  {
    simulator& sim = simulator::instance();
    std::lock_guard guard(sim.mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= sim.devices.size()) throw bad_request("no tablet has that index");
    if (sim.devices[static_cast<std::size_t>(index)].gone) throw bad_request("the tablet is already disconnected");
  }
  wgsssim_disconnect(static_cast<uint32_t>(index));
}

// Lives as long as the process (the library is never unloaded, see CMakeLists.txt); made before
// the socket and stopped before it goes, so that every replay has answered by then.
pen_replays* replays = nullptr;

std::string replay_answer(const replay_outcome& outcome, std::size_t points) {
  if (outcome.sent == points) return simcontrol::ok_reply();
  return simcontrol::error_reply((outcome.tablet_gone ? "the tablet was disconnected during the replay: "
                                                      : "the replay was ended: ") +
                                 std::to_string(outcome.sent) + " of " + std::to_string(points) + " points were sent");
}

// A pen line is answered once its replay has ended, on the replay's thread; a replay holds up
// neither the other connections nor a pull, which ends it.
void pen(const json& request, const simcontrol::line_server::reply& give) {
  simcontrol::only_keys(request, {"cmd", "points", "index"});
  uint32_t index = 0;
  const tablet_spec spec = readable_tablet(request, index);
  std::vector<pen_point> points = read_points(field(request, "points"), spec);
  const std::size_t count = points.size();
  replays->start(index, std::move(points),
                 [give, count](const replay_outcome& outcome) { give(replay_answer(outcome, count)); });
}

void answer(const std::string& line, const simcontrol::line_server::reply& give) {
  try {
    const json request = simcontrol::parse_request(line);
    const std::string command = simcontrol::command_of(request);
    if (command == "pen")
      return pen(request, give);
    if (command == "press")
      press(request);
    else if (command == "disconnect")
      disconnect(request);
    else
      throw bad_request("unknown command \"" + command + "\"");
    give(simcontrol::ok_reply());
  } catch (const std::exception& e) {
    give(simcontrol::error_reply(e.what()));
  }
}

// Lives as long as the process (the library is never unloaded, see CMakeLists.txt) and ends
// before the simulator it drives.
simcontrol::line_server* control_socket = nullptr;

void close_control_socket() {
  replays->stop_all();
  delete control_socket;
  control_socket = nullptr;
  delete replays;
  replays = nullptr;
}

// A test or demo in another process needs the socket as soon as a program has the library.
__attribute__((constructor)) void open_control_socket_when_asked() {
  const char* path = std::getenv("WGSSSIM_CONTROL");
  if (path == nullptr || *path == '\0') return;
  try {
    simulator::instance();
    replays = new pen_replays;
    control_socket = new simcontrol::line_server(path, answer, simcontrol::line_server::answers_later{});
    std::atexit(close_control_socket);
  } catch (const std::exception& e) {
    delete replays;
    replays = nullptr;
    std::fprintf(stderr, "wgsssim: control socket %s cannot be opened: %s\n", path, e.what());
  }
}

}  // namespace
}  // namespace wgsssim
