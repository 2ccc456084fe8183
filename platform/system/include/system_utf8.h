/* UTF-8 encoding shared by the platform libraries that turn wide or UTF-16 texts into bytes. */
#pragma once

#include <string>
#include <string_view>

namespace vtpad_utf8 {

// No check that `c` is a scalar value: the registry escapes whatever units a name holds so
// that reading the file back yields the same units, and callers that want only scalar
// values filter before calling.
void append_utf8(std::string& out, char32_t c);

// A surrogate pair becomes one code point; a lone surrogate is encoded as it stands, so that
// no unit of a stored path is silently lost.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace vtpad_utf8
