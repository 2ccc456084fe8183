/*
 * Parses JSON text with the library's parser while a callback watches the keys, so an object that
 * names a key twice is refused. Library errors are turned into std::runtime_error. kind_name gives
 * the wording that error messages use for what was found.
 */
#include "json_input.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace simcontrol {

nlohmann::json parse_json(const std::string& text) {
  using event = nlohmann::json::parse_event_t;
  // Holds one set of keys per open object, innermost last, so {"a":{"a":1}} passes because the
  // inner "a" lands in its own set.
  std::vector<std::set<std::string>> keys_of_open_objects;
  const auto refuse_repeated_keys = [&](int /*depth*/, event what, nlohmann::json& parsed) {
    if (what == event::object_start) {
      keys_of_open_objects.emplace_back();
    } else if (what == event::object_end) {
      keys_of_open_objects.pop_back();
    } else if (what == event::key && !keys_of_open_objects.back().insert(parsed.get<std::string>()).second) {
      throw std::runtime_error("the key \"" + parsed.get<std::string>() + "\" appears twice in one object");
    }
    // Returning true keeps every value, so the callback only refuses and never filters.
    return true;
  };
  try {
    return nlohmann::json::parse(text, refuse_repeated_keys);
  } catch (const nlohmann::json::exception& e) {
    // The message without the library's "[json.exception.parse_error.101] " prefix.
    const std::string message = e.what();
    const auto prefix_end = message.find("] ");
    throw std::runtime_error(prefix_end == std::string::npos ? message : message.substr(prefix_end + 2));
  }
}

std::string kind_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a text";
    case nlohmann::json::value_t::boolean: return "true or false";
    // The library's integer, unsigned and floating kinds reach the default.
    default: return "a number";
  }
}

}  // namespace simcontrol
