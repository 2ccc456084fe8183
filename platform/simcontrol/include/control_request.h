// One control request: a JSON object on one line, read with its kinds kept (a text "1" is no
// number), its fields checked. A request that breaks a rule throws bad_request with the reason,
// before anything is changed.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "json_input.h"

namespace simcontrol {

using nlohmann::json;

class bad_request : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The object of the line (an object naming a key twice is refused), and its "cmd" text.
json parse_request(const std::string& line);
std::string command_of(const json& request);
// Refuses a field other than these.
void only_keys(const json& request, std::initializer_list<const char*> allowed);
const json& field(const json& request, const std::string& name);
double number(const json& value, const std::string& name);
int32_t whole_number(const json& value, const std::string& name);

// The answer lines.
std::string ok_reply();
std::string error_reply(const std::string& reason);

}  // namespace simcontrol
