/*
 * Turns one control line into a checked JSON object and pulls typed fields out of it, throwing
 * bad_request with a message that names the field and what was found. parse_request comes first;
 * command_of, only_keys, field and the number readers then work on its result. ok_reply or
 * error_reply forms the answer line.
 */
#include "control_request.h"

#include <cmath>
#include <set>

namespace simcontrol {

json parse_request(const std::string& line) {
  json request;
  try {
    request = parse_json(line);
  } catch (const std::runtime_error& e) {
    // Any parse failure, a repeated key included, becomes bad_request with the reason after "no
    // JSON: ".
    throw bad_request(std::string("no JSON: ") + e.what());
  }
  if (!request.is_object()) throw bad_request("a JSON object is expected, not " + kind_name(request));
  return request;
}

std::string command_of(const json& request) {
  const json& command = field(request, "cmd");
  if (!command.is_string()) throw bad_request("\"cmd\" must be a text, not " + kind_name(command));
  return command.get<std::string>();
}

// Each key of the request must appear in allowed, and the first other key is named in the error.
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
  // number has already refused anything but a number. A value such as 3.0 passes as 3, while 2.5
  // differs from its floor 2.0 and is refused.
  const double whole = number(value, name);
  // The value as the request wrote it, so the reason names what was sent.
  if (whole != std::floor(whole)) throw bad_request("\"" + name + "\" must be a whole number, not " + value.dump());
  // The range is checked before the cast because converting a double outside int32_t is undefined;
  // 2147483648 is refused and -2147483648 is kept.
  if (whole < -2147483648.0 || whole > 2147483647.0)
    throw bad_request("\"" + name + "\" " + value.dump() + " lies outside -2147483648 to 2147483647");
  return static_cast<int32_t>(whole);
}

std::string ok_reply() { return "{\"ok\":true}"; }

std::string error_reply(const std::string& reason) {
  // Bytes that are no UTF-8 (from a file name, say) are replaced, so the line stays JSON.
  return "{\"ok\":false,\"error\":" + json(reason).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

}  // namespace simcontrol
