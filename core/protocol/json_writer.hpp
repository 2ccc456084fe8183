// The pretty JSON layout of the wire: four spaces a level, "key": value, a nested
// object or array on its own line under its key, one line break after the outer
// brace. Only '"', '\' and U+0000..U+001F are escaped; '/' and non-ASCII stay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/tstring.hpp"

namespace utilities {

// Throws boost::property_tree::json_parser_error for a tree JSON cannot carry
// (a value on the root, a node with both a value and children).
tstring write_json_text(const tptree& tree);
// The same text as the UTF-8 bytes of the wire, without the wide text: what is no Unicode
// scalar value is dropped, as the conversion of the wide text drops it.
std::string write_json_utf8(const tptree& tree);

// `text` escaped as this layout escapes it, appended as UTF-8 (what is no Unicode scalar
// value dropped). Runs of plain ASCII, nearly all of a message, are copied whole.
void append_json_escaped(std::string& out, std::wstring_view text);

// Writes into `escape` what this layout writes for `c` ("\\n", "\\u0001", ...) and returns
// its length, or 0 for a character that is written as it stands.
std::size_t json_escape(wchar_t c, char (&escape)[7]);

}  // namespace utilities
