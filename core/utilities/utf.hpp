// UTF-8 to and from the wide texts of the core. Both directions drop what is
// not valid (bytes that are no UTF-8, units that are no Unicode scalar value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/tstring.hpp"

namespace utilities {

tstring from_utf8(std::string_view bytes);
std::string to_utf8(std::wstring_view text);
// The UTF-8 of `text` added to the end of `bytes`, as to_utf8 would give it.
void append_utf8(std::vector<uint8_t>& bytes, const tstring& text);
// UTF-16 units as the pad driver writes them.
tstring from_utf16(std::u16string_view units);
std::u16string to_utf16(std::wstring_view text);
// The UTF-16 of `bytes` into `units`, whose storage serves again: for a text kept in UTF-8, which
// takes half the memory, and handed to the pad driver in UTF-16 now and then.
void assign_utf16(std::u16string& units, std::string_view bytes);

}  // namespace utilities
