#include "control_commands.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "error_codes.h"
#include "simulator.h"
#include "utf16.h"

namespace vtpadsim {

namespace {

using boost::property_tree::ptree;

class bad_request : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string json_escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void only_keys(const ptree& request, std::initializer_list<const char*> allowed) {
  const std::set<std::string> known(allowed.begin(), allowed.end());
  for (const auto& [key, value] : request) {
    if (known.count(key) == 0) throw bad_request("unknown field \"" + key + "\"");
  }
}

const ptree& field(const ptree& request, const std::string& name) {
  auto found = request.get_child_optional(name);
  if (!found) throw bad_request("missing field \"" + name + "\"");
  return *found;
}

double number(const ptree& node, const std::string& name) {
  if (!node.empty()) throw bad_request("\"" + name + "\" must be a number");
  const auto value = node.get_value_optional<double>();
  if (!value || !std::isfinite(*value)) throw bad_request("\"" + name + "\" must be a number");
  return *value;
}

int32_t whole_number(const ptree& node, const std::string& name) {
  const double value = number(node, name);
  if (value != std::floor(value) || value < -2147483648.0 || value > 2147483647.0) {
    throw bad_request("\"" + name + "\" must be a whole number");
  }
  return static_cast<int32_t>(value);
}

std::vector<pen_sample> read_points(const ptree& points) {
  if (points.empty()) throw bad_request("\"points\" must be a non-empty array");
  std::vector<pen_sample> samples;
  for (const auto& [key, point] : points) {
    if (!key.empty() || point.size() != 4) throw bad_request("each point must be [x, y, pressure, time_ms]");
    std::vector<const ptree*> values;
    for (const auto& [inner_key, value] : point) {
      if (!inner_key.empty()) throw bad_request("each point must be [x, y, pressure, time_ms]");
      values.push_back(&value);
    }
    samples.push_back(pen_sample{number(*values[0], "x"), number(*values[1], "y"),
                                 whole_number(*values[2], "pressure"), whole_number(*values[3], "time_ms")});
  }
  return samples;
}

void execute(simulator& sim, const ptree& request) {
  if (request.empty() && !request.data().empty()) throw bad_request("a JSON object is expected");
  const ptree& command_node = field(request, "cmd");
  if (!command_node.empty()) throw bad_request("\"cmd\" must be a text");
  const std::string command = command_node.data();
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
    const ptree& file = field(request, "file");
    if (!file.empty() || file.data().empty()) throw bad_request("\"file\" must be a file name");
    const int32_t index = request.get_child_optional("index") ? whole_number(request.get_child("index"), "index") : -1;
    sim.dump_png(index, whole_number(field(request, "memory"), "memory"), file.data());
  } else {
    throw bad_request("unknown command \"" + command + "\"");
  }
}

}  // namespace

std::string handle_control_line(simulator& sim, const std::string& line) {
  try {
    ptree request;
    std::istringstream in(line);
    try {
      boost::property_tree::read_json(in, request);
    } catch (const boost::property_tree::json_parser_error& e) {
      throw bad_request("no JSON: " + e.message());
    }
    execute(sim, request);
    return "{\"ok\":true}";
  } catch (const error& e) {
    return "{\"ok\":false,\"error\":\"" + json_escape(to_utf8(error_text(e.code()))) + "\"}";
  } catch (const std::exception& e) {
    return "{\"ok\":false,\"error\":\"" + json_escape(e.what()) + "\"}";
  }
}

}  // namespace vtpadsim
