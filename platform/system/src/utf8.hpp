// UTF-8 to and from the wide (UTF-32) texts of the stand-ins' W functions.
#pragma once

#include <string>
#include <string_view>

namespace vtpad_system_detail {

inline bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// A unit that is no Unicode scalar value becomes `replacement`; `replaced` tells whether one did.
std::string to_utf8(std::wstring_view text, char replacement = '?', bool* replaced = nullptr);
// An invalid sequence becomes U+FFFD.
std::wstring from_utf8(std::string_view text);

}  // namespace vtpad_system_detail
