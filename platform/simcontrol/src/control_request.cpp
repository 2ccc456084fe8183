#include "control_request.h"

#include <boost/property_tree/json_parser.hpp>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace simcontrol {

namespace {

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

}  // namespace

ptree parse_request(const std::string& line) {
  ptree request;
  std::istringstream in(line);
  try {
    boost::property_tree::read_json(in, request);
  } catch (const boost::property_tree::json_parser_error& e) {
    throw bad_request("no JSON: " + e.message());
  }
  if (request.empty() && !request.data().empty()) throw bad_request("a JSON object is expected");
  return request;
}

std::string command_of(const ptree& request) {
  if (request.count("cmd") != 1) throw bad_request("exactly one \"cmd\" is expected");
  const ptree& command = request.get_child("cmd");
  if (!command.empty() || command.data().empty()) throw bad_request("\"cmd\" must be a text");
  return command.data();
}

void only_keys(const ptree& request, std::initializer_list<const char*> allowed) {
  const std::set<std::string> known(allowed.begin(), allowed.end());
  for (const auto& [key, value] : request) {
    if (known.count(key) == 0) throw bad_request("unknown field \"" + key + "\"");
    if (request.count(key) != 1) throw bad_request("field \"" + key + "\" given twice");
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
  if (value != std::floor(value) || value < -2147483648.0 || value > 2147483647.0)
    throw bad_request("\"" + name + "\" must be a whole number");
  return static_cast<int32_t>(value);
}

std::string ok_reply() { return "{\"ok\":true}"; }

std::string error_reply(const std::string& reason) { return "{\"ok\":false,\"error\":\"" + json_escape(reason) + "\"}"; }

}  // namespace simcontrol
