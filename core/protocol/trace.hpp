// The diagnostic sink every step of the core sends its texts to. It discards them
// unless the environment variable VTPAD_TRACE is set (to anything but "0"), which
// routes them to standard error, one line each.
#pragma once

#include <utility>

#include "protocol/tstring.hpp"

namespace utilities {

void trace(const tstring& text);

// Whether the sink writes its texts anywhere.
bool tracing();

// A text that quotes what a page sent (a command, a type, an input) can be as long as the
// message: it is formed, by `make`, only when the sink writes it.
template <typename Make>
void trace_formed_by(Make&& make) {
  if (tracing()) trace(std::forward<Make>(make)());
}

}  // namespace utilities
