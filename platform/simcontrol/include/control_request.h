// One control request: a JSON object on one line, its fields checked by kind. A request that
// breaks a rule throws bad_request with the reason, before anything is changed.
#pragma once

#include <boost/property_tree/ptree.hpp>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace simcontrol {

using boost::property_tree::ptree;

class bad_request : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The object of the line, and its "cmd" text.
ptree parse_request(const std::string& line);
std::string command_of(const ptree& request);
// Refuses a field other than these.
void only_keys(const ptree& request, std::initializer_list<const char*> allowed);
const ptree& field(const ptree& request, const std::string& name);
double number(const ptree& node, const std::string& name);
int32_t whole_number(const ptree& node, const std::string& name);

// The answer lines.
std::string ok_reply();
std::string error_reply(const std::string& reason);

}  // namespace simcontrol
