// The simulated driver as the pad tests steer it.
#pragma once

#include <string>
#include <vector>

#include "vtpadsim_control.h"

namespace sim {

// One pad of a type and display size on HID, as the only pad of the driver.
inline void reset_one_pad(int type, int width, int height, const std::string& extra = "") {
  vtpadsim_reset();
  const std::string json = "{\"pads\":[{\"type\":" + std::to_string(type) + ",\"port\":\"HID\",\"display_width\":" +
                           std::to_string(width) + ",\"display_height\":" + std::to_string(height) + extra + "}]}";
  vtpadsim_configure_json(json.c_str());
  vtpadsim_clear_call_log();
}

inline void configure(const std::string& json) {
  vtpadsim_reset();
  vtpadsim_configure_json(json.c_str());
  vtpadsim_clear_call_log();
}

inline void force(const char* function, int code, int times = 1) { vtpadsim_force_result(function, code, times); }
inline void clear_log() { vtpadsim_clear_call_log(); }

// The logged calls of one function, "Name(args) = result" each.
inline std::vector<std::string> logged(const std::string& function) {
  std::vector<std::string> found;
  for (auto& entry : vtpadsim::call_log())
    if (entry.rfind(function + "(", 0) == 0) found.push_back(std::move(entry));
  return found;
}
inline int calls(const std::string& function) { return static_cast<int>(logged(function).size()); }

}  // namespace sim
