// The host name that the hosts file gives the local server.
#pragma once

#include <vector>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// Result codes of the lookup; 0 is success.
enum hosts_lookup_result : int {
  hosts_no_windows_folder = -1,
  hosts_file_unreadable = -2,
  hosts_file_empty = -3,
  hosts_marked_line_too_short = -4,
  hosts_no_name = -5,
};

// The hosts file: %WINDIR%\System32\drivers\etc\hosts, or /etc/hosts without WINDIR.
tstring hosts_file_path();

// The name the lines give: the local host name when any line holds it, else the host that
// follows the address on the first line holding the marker. Returns 0 or a failure code.
int find_ip_mapping_name(const std::vector<tstring>& lines, tstring& ip_mapping_name);

// Reads the hosts file; on failure the name stays empty and the code is traced. Returns the code.
int get_ip_mapping_name_from_the_hosts_file(tstring& ip_mapping_name);

}  // namespace websocket::applications::vtpadserver
