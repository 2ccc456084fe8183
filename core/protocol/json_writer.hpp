// The pretty JSON layout of the wire: four spaces a level, "key": value, a nested
// object or array on its own line under its key, one line break after the outer
// brace. Only '"', '\' and U+0000..U+001F are escaped; '/' and non-ASCII stay.
#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// Throws boost::property_tree::json_parser_error for a tree JSON cannot carry
// (a value on the root, a node with both a value and children).
tstring write_json_text(const tptree& tree);

}  // namespace utilities
