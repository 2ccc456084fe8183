// The port-selection text of VTDeviceSetComPort: items separated by ';'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pad_spec.h"

namespace vtpadsim {

struct port_item {
  enum class kind {
    hid,         // "HID": the pads on USB HID
    all_ports,   // "all": every pad, whatever its port
    com,         // "COMn", or a bare port number n
    ip,          // "IP=address"
    everything,  // "-1", or an empty selection: every pad
  };
  kind what;
  int32_t com_port;
  std::string ip_address;
};

// One item, case-insensitive; nullopt when it is none of the forms above.
std::optional<port_item> parse_port_item(const std::string& text);

// A whole selection; an empty text (or only separators) selects everything.
// nullopt when any item is invalid.
std::optional<std::vector<port_item>> parse_port_selection(const std::string& text);

bool selection_matches(const std::vector<port_item>& selection, const pad_spec& pad);

}  // namespace vtpadsim
