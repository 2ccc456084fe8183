// PadConfig.ini: which ports a pad search looks at, fixed per computer or per user. The file
// is read again for every search and every port request; nothing is kept between calls.
#pragma once

#include <string>

#include <boost/property_tree/ptree.hpp>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// What one file yields: the section that was read and the port-selection string.
struct pad_config_ports {
  tstring section;
  tstring com_ports;
};

// The port-selection string for VTDeviceSetComPort, with the file and section it came from
// (for the trace only). All three are empty when no file yields a string.
struct device_set_com_port_selection {
  tstring com_ports;
  tstring file;
  tstring section;
};

// Asks the file under PROGRAMDATA, then, when that yields nothing, the file under APPDATA.
device_set_com_port_selection get_device_set_com_port_string();

// Full path of PadConfig.ini below the folder that `environment_variable` names, when that
// file is a regular file that can be opened for reading; empty otherwise (anything else in its
// place is traced).
tstring find_pad_config_file(const tstring& environment_variable);

// The computer's file: the section named like the computer, else like the user, else
// "CurrentUser"; nothing when none exists or a name cannot be read.
pad_config_ports get_programdata_device_set_com_port_string(const tstring& path);
// The user's file: always the section "CurrentUser".
pad_config_ports get_appdata_device_set_com_port_string(const tstring& path);

// The port-selection string from the keys "USB", "SerialPorts" and "IPs" of a top-level
// section of the parsed file (names in UTF-8); empty when the string cannot be built.
tstring set_device_set_com_port_string_from_ini_values(const boost::property_tree::ptree& ini,
                                                       const std::string& section);

}  // namespace websocket::applications::vtpadserver
