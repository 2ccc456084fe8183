#pragma once

#include <cstdio>
#include <string>

namespace vtpadsim {

// The library opens its control socket and reads its configuration while it is being loaded,
// before the C++ streams of the process are certain to exist: write with stdio, never std::cerr.
inline void report_to_stderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace vtpadsim
