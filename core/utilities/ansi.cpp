#include "utilities/ansi.hpp"

#include <climits>
#include <vector>

#include "win_last_error.h"
#include "win_locale.h"

namespace utilities {

namespace {

constexpr std::size_t initial_buffer = 64;

// One pair of buffers per thread: conversions run on the main, the request and
// pad-event threads. They grow by doubling and never shrink.
thread_local std::vector<char> narrow_buffer;
thread_local std::vector<wchar_t> wide_buffer;

// Converts with `convert(buffer, capacity)`, doubling the buffer while it is too small.
// Any other failure (or a buffer that cannot grow further) ends with an empty result.
template <class Unit, class Convert>
std::basic_string<Unit> convert_growing(std::vector<Unit>& buffer, Convert convert) {
  if (buffer.empty()) buffer.resize(initial_buffer);
  for (;;) {
    const int written = convert(buffer.data(), static_cast<int>(buffer.size()));
    if (written > 0) return std::basic_string<Unit>(buffer.data(), static_cast<std::size_t>(written));
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() > INT_MAX / 2) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string wide_to_ansi(const tstring& text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) return {};
  return convert_growing(narrow_buffer, [&](char* out, int capacity) {
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out,
                               capacity, nullptr, nullptr);
  });
}

tstring ansi_to_wide(const std::string& text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) return {};
  return convert_growing(wide_buffer, [&](wchar_t* out, int capacity) {
    return MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, capacity);
  });
}

void ansi_to_wide(const std::string& text, tstring& result) { result = ansi_to_wide(text); }

}  // namespace utilities
