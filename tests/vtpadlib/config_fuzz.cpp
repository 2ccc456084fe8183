// The configuration reader takes any file a user points VTPADSIM_CONFIG at: it must refuse bad
// text with an exception and never crash.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "pad_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    vtpadsim::parse_config(in);
  } catch (const std::runtime_error&) {
    // Refused, as it should be.
  }
  return 0;
}
