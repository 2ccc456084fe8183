#include "control_commands.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "error_codes.h"
#include "json_input.h"
#include "simulator.h"

namespace vtpadsim {

namespace {

using nlohmann::json;

class bad_request : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void only_keys(const json& request, std::initializer_list<const char*> allowed) {
  const std::set<std::string> known(allowed.begin(), allowed.end());
  for (const auto& [key, value] : request.items()) {
    if (known.count(key) == 0) throw bad_request("unknown field \"" + key + "\"");
  }
}

const json& field(const json& request, const std::string& name) {
  const auto found = request.find(name);
  if (found == request.end()) throw bad_request("missing field \"" + name + "\"");
  return *found;
}

double number(const json& value, const std::string& name) {
  if (!value.is_number()) throw bad_request("\"" + name + "\" must be a number, not " + kind_name(value));
  return value.get<double>();
}

int32_t whole_number(const json& value, const std::string& name) {
  const double whole = number(value, name);
  if (whole != std::floor(whole) || whole < -2147483648.0 || whole > 2147483647.0) {
    throw bad_request("\"" + name + "\" must be a whole number");
  }
  return static_cast<int32_t>(whole);
}

std::vector<pen_sample> read_points(const json& points) {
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
  if (name.empty() || name.find('\0') != std::string::npos) throw bad_request("\"file\" must be a file name");
  return name;
}

void execute(simulator& sim, const json& request) {
  if (!request.is_object()) throw bad_request("a JSON object is expected, not " + kind_name(request));
  const json& command_node = field(request, "cmd");
  if (!command_node.is_string()) throw bad_request("\"cmd\" must be a text, not " + kind_name(command_node));
  const auto& command = command_node.get_ref<const std::string&>();
  if (command == "pen") {
    only_keys(request, {"cmd", "points"});
    sim.pen(read_points(field(request, "points")));
  } else if (command == "press") {
    only_keys(request, {"cmd", "x", "y"});
    sim.press(number(field(request, "x"), "x"), number(field(request, "y"), "y"));
  } else if (command == "disconnect") {
    only_keys(request, {"cmd", "index"});
    sim.disconnect(whole_number(field(request, "index"), "index"));
  } else if (command == "dump") {
    only_keys(request, {"cmd", "memory", "file", "index"});
    const std::string file = file_name(field(request, "file"));
    const int32_t index = request.contains("index") ? whole_number(request["index"], "index") : -1;
    sim.dump_png(index, whole_number(field(request, "memory"), "memory"), file);
  } else {
    throw bad_request("unknown command \"" + command + "\"");
  }
}

std::string refusal(const std::string& reason) {
  // Bytes that are no UTF-8 (from a file name, say) are replaced, so the line stays JSON.
  return R"({"ok":false,"error":)" + json(reason).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

}  // namespace

std::string handle_control_line(simulator& sim, const std::string& line) {
  try {
    json request;
    try {
      request = parse_json(line);
    } catch (const std::runtime_error& e) {
      throw bad_request(std::string("no JSON: ") + e.what());
    }
    execute(sim, request);
    return R"({"ok":true})";
  } catch (const std::exception& e) {
    // The library's own errors carry the reason it found; the code's general text would hide it.
    return refusal(e.what());
  }
}

}  // namespace vtpadsim
