/*
 * Decides once whether tracing is on and writes each trace line to standard error as UTF-8.
 */
#include "protocol/trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "utilities/utf.hpp"

namespace utilities {

bool tracing() {
  // Read on the first call only, so later changes to VTPAD_TRACE have no effect.
  static const bool enabled = [] {
    const char* value = std::getenv("VTPAD_TRACE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return enabled;
}

namespace trace_pieces {

void append(tstring& text, std::string_view piece) { text += from_utf8(piece); }

void write_line(const tstring& text) {
  // One lock shared by every thread keeps lines from interleaving.
  static std::mutex output_mutex;
  const std::string line = to_utf8(text) + "\n";
  std::lock_guard lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace trace_pieces

}  // namespace utilities
