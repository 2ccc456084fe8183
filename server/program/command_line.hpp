// The program's command line: split at single blanks, then read as [address] port and
// the option "DontRemoveOldCACert".
#pragma once

#include <vector>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// No quoting and no other white space: two blanks in a row give an empty part, a leading
// blank an empty first part, trailing blanks nothing.
std::vector<tstring> split_command_line(const tstring& command_line);

struct listen_settings {
  tstring address;
  tstring port;
  bool keep_old_ca_certificate = false;  // "DontRemoveOldCACert" was given
  bool show_usage = false;               // no argument was given
};

// `arguments` begins with the stand-in for the program name.
listen_settings read_arguments(std::vector<tstring> arguments);

// The usage text, without a final line end.
tstring usage_text();

}  // namespace websocket::applications::vtpadserver
