// The worker thread of VTPadServer: command line, PC preparation, the loop that builds and
// runs the listener and rebuilds it after failures, and the ordered shutdown.
#pragma once

#include <vector>

#include "program/pc_preparation.hpp"
#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// `arguments` begins with the stand-in for the program name. Returns 0.
int independent_main(const std::vector<tstring>& arguments, pc_preparation& preparation);

}  // namespace websocket::applications::vtpadserver
