// The catalogue of direct pad commands: each with its interface gate and what it does.
#pragma once

#include <cstdint>

#include "protocol/tstring.hpp"
#include "session/json_interface_versioning.hpp"

namespace websocket::applications::vtpadserver {

class apipad;

namespace api_commands {

// Reads the parameters, calls the driver and puts the result keys; gives the code to answer.
using driver_call = int32_t (*)(const tptree& request, tptree& results);
// A command that builds and sends its own reply.
using own_reply = void (apipad::*)(const tptree& request);

struct command {
  const wchar_t* token;
  // The lowest interface version that is answered; 1.1.0.0 is API mode's own.
  json_interface_versioning::entry gate;
  driver_call call;  // set for commands answered with the driver's code
  own_reply reply;   // set for the others
};

// The command with this token, or null.
const command* find(const tstring& token);
// The commands that are always answered "not supported".
bool unsupported(const tstring& token);

}  // namespace api_commands
}  // namespace websocket::applications::vtpadserver
