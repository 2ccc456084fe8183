// The simulated driver's call log, read as calls: name, argument text and result text.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "vtpadsim_control.h"

namespace driver_log {

struct logged_call {
  std::string name;
  std::string args;
  std::string result;
};

// Every logged call, or those of one function.
inline std::vector<logged_call> driver_calls(const std::string& name = "") {
  static const std::regex shape(R"(^(\w+)\((.*)\) = (.*)$)");
  std::vector<logged_call> calls;
  for (const std::string& entry : vtpadsim::call_log()) {
    std::smatch m;
    if (!std::regex_match(entry, m, shape)) continue;
    if (!name.empty() && m[1] != name) continue;
    calls.push_back({m[1], m[2], m[3]});
  }
  return calls;
}

// The argument texts of every logged call of one function.
inline std::vector<std::string> driver_args(const std::string& name) {
  std::vector<std::string> args;
  for (const logged_call& call : driver_calls(name)) args.push_back(call.args);
  return args;
}

}  // namespace driver_log
