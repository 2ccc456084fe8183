// JSON from outside (a configuration file, control-socket lines) read with its kinds kept:
// a text "1" is not the number 1, an empty object is not an empty array.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace simcontrol {

// Parses text; throws std::runtime_error with the reason when it is no JSON or when an object
// names a key twice (which of the two would count is anybody's guess, so neither does).
nlohmann::json parse_json(const std::string& text);

// "a number", "a text", "an object", ... for messages that say what was found.
std::string kind_name(const nlohmann::json& value);

}  // namespace simcontrol
