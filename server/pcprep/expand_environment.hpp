// Expansion of %NAME% references in registry texts, with the buffer contract of the
// Windows call it replaces: the caller offers room and learns how much was needed.
#pragma once

#include <cstddef>
#include <string_view>

namespace utilities {

// Writes the expanded text and its terminator into `buffer` when `size` characters suffice.
// Returns the characters the expansion needs, terminator included. A reference to a variable
// that is not set stays as written.
std::size_t expand_environment_strings(std::wstring_view source, wchar_t* buffer, std::size_t size);

}  // namespace utilities
