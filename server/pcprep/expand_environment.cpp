#include "pcprep/expand_environment.hpp"

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>

#include "utilities/utf.hpp"

namespace utilities {

namespace {

// Unlike the helper for the core, a variable set to the empty text counts as set.
std::optional<std::wstring> variable(std::wstring_view name) {
  const char* value = std::getenv(to_utf8(std::wstring(name)).c_str());
  if (value == nullptr) return std::nullopt;
  return from_utf8(value);
}

std::wstring expand(std::wstring_view source) {
  std::wstring result;
  std::size_t position = 0;
  while (position < source.size()) {
    const std::size_t open = source.find(L'%', position);
    if (open == std::wstring_view::npos) break;
    const std::size_t close = source.find(L'%', open + 1);
    if (close == std::wstring_view::npos) break;
    result.append(source.substr(position, open - position));
    const std::wstring_view name = source.substr(open + 1, close - open - 1);
    if (const auto value = name.empty() ? std::nullopt : variable(name)) {
      result += *value;
      position = close + 1;
    } else {
      // Unknown: keep the text up to the second '%', which may open the next reference.
      result.append(source.substr(open, close - open));
      position = close;
    }
  }
  result.append(source.substr(position));
  return result;
}

}  // namespace

std::size_t expand_environment_strings(std::wstring_view source, wchar_t* buffer, std::size_t size) {
  const std::wstring expanded = expand(source);
  const std::size_t needed = expanded.size() + 1;
  if (buffer != nullptr && size >= needed) std::wmemcpy(buffer, expanded.c_str(), needed);
  return needed;
}

}  // namespace utilities
