#include "control_request.h"

#include <cmath>
#include <set>
#include <vector>

namespace simcontrol {

json parse_request(const std::string& line) {
  using event = json::parse_event_t;
  std::vector<std::set<std::string>> keys_of_open_objects;
  // Which of two equal keys would count is anybody's guess, so neither does.
  const auto refuse_repeated_keys = [&](int /*depth*/, event what, json& parsed) {
    if (what == event::object_start) {
      keys_of_open_objects.emplace_back();
    } else if (what == event::object_end) {
      keys_of_open_objects.pop_back();
    } else if (what == event::key && !keys_of_open_objects.back().insert(parsed.get<std::string>()).second) {
      throw bad_request("the key \"" + parsed.get<std::string>() + "\" appears twice in one object");
    }
    return true;
  };
  json request;
  try {
    request = json::parse(line, refuse_repeated_keys);
  } catch (const json::exception& e) {
    // The message without the library's "[json.exception.parse_error.101] " prefix.
    const std::string message = e.what();
    const auto prefix_end = message.find("] ");
    throw bad_request("no JSON: " + (prefix_end == std::string::npos ? message : message.substr(prefix_end + 2)));
  }
  if (!request.is_object()) throw bad_request("a JSON object is expected, not " + kind_name(request));
  return request;
}

std::string command_of(const json& request) {
  const json& command = field(request, "cmd");
  if (!command.is_string()) throw bad_request("\"cmd\" must be a text, not " + kind_name(command));
  return command.get<std::string>();
}

void only_keys(const json& request, std::initializer_list<const char*> allowed) {
  const std::set<std::string> known(allowed.begin(), allowed.end());
  for (const auto& [key, value] : request.items())
    if (known.count(key) == 0) throw bad_request("unknown field \"" + key + "\"");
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
  if (whole != std::floor(whole) || whole < -2147483648.0 || whole > 2147483647.0)
    throw bad_request("\"" + name + "\" must be a whole number");
  return static_cast<int32_t>(whole);
}

std::string kind_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a text";
    case json::value_t::boolean: return "true or false";
    default: return "a number";
  }
}

std::string ok_reply() { return "{\"ok\":true}"; }

std::string error_reply(const std::string& reason) {
  return "{\"ok\":false,\"error\":" + json(reason).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

}  // namespace simcontrol
