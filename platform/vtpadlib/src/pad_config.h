// The JSON configuration of the simulated pads (file named by VTPADSIM_CONFIG).
#pragma once

#include <istream>
#include <optional>
#include <string>

#include "pad_spec.h"
#include "stderr_report.h"

namespace vtpadsim {

// Throws std::runtime_error with the reason when the text is no valid configuration.
sim_config parse_config(std::istream& json);

// The configuration of the environment: without VTPADSIM_CONFIG one pad of type 11 on HID.
// A file that is missing, unreadable or invalid is reported on standard error with its path
// and reason and gives no pad at all.
sim_config load_config_from_environment();

}  // namespace vtpadsim
