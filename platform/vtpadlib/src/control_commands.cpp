/*
 * Turns one control line into one simulator call. The line is parsed, then execute picks the
 * command, refuses keys not listed for it and converts every field before calling the simulator.
 * Any std::exception on the way becomes an error reply with its text; otherwise the reply is ok.
 */
#include "control_commands.h"

#include "control_request.h"
#include "simulator.h"

namespace vtpadsim {

namespace {

using simcontrol::bad_request;
using simcontrol::field;
using simcontrol::json;
using simcontrol::kind_name;
using simcontrol::number;
using simcontrol::only_keys;
using simcontrol::whole_number;

std::vector<pen_sample> read_points(const json& points) {
  // E.g. [[10.5, 20, 128, 0]] is one sample at (10.5, 20) with pressure 128. Every point is read
  // before the simulator gets any, so one bad point refuses the whole line.
  if (!points.is_array() || points.empty()) throw bad_request("\"points\" must be a non-empty array");
  std::vector<pen_sample> samples;
  for (const json& point : points) {
    if (!point.is_array() || point.size() != 4) throw bad_request("each point must be [x, y, pressure, time_ms]");
    samples.push_back(pen_sample{number(point[0], "x"), number(point[1], "y"), whole_number(point[2], "pressure"),
                                 whole_number(point[3], "time_ms")});
  }
  return samples;
}

std::string file_name(const json& file) {
  if (!file.is_string()) throw bad_request("\"file\" must be a text, not " + kind_name(file));
  const auto& name = file.get_ref<const std::string&>();
  // An embedded zero would cut the name short once it is passed on as a C string, so such names
  // are refused along with empty ones.
  if (name.empty() || name.find('\0') != std::string::npos) throw bad_request("\"file\" must be a file name");
  return name;
}

void execute(simulator& sim, const json& request) {
  const std::string command = simcontrol::command_of(request);
  if (command == "pen") {
    only_keys(request, {"cmd", "points"});
    sim.pen(read_points(field(request, "points")), pen_origin::control_line);
  } else if (command == "press") {
    only_keys(request, {"cmd", "x", "y"});
    sim.press(number(field(request, "x"), "x"), number(field(request, "y"), "y"));
  } else if (command == "disconnect") {
    only_keys(request, {"cmd", "index"});
    sim.disconnect(whole_number(field(request, "index"), "index"));
  } else if (command == "dump") {
    only_keys(request, {"cmd", "memory", "file", "index"});
    const std::string file = file_name(field(request, "file"));
    // Without "index", the dump comes from the open pad, -1. file is checked first, then index,
    // then memory.
    const int32_t index = request.contains("index") ? whole_number(request["index"], "index") : -1;
    sim.dump_png(index, whole_number(field(request, "memory"), "memory"), file);
  } else {
    throw bad_request("unknown command \"" + command + "\"");
  }
}

}  // namespace

std::string handle_control_line(simulator& sim, const std::string& line) {
  try {
    execute(sim, simcontrol::parse_request(line));
    return simcontrol::ok_reply();
  } catch (const std::exception& e) {
    // The library's own errors carry the reason it found; the code's general text would hide it.
    return simcontrol::error_reply(e.what());
  }
}

}  // namespace vtpadsim
