// The diagnostic sink every step of the core sends its texts to. It discards them
// unless the environment variable VTPAD_TRACE is set (to anything but "0"), which
// routes them to standard error, one line each.
#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

void trace(const tstring& text);

}  // namespace utilities
