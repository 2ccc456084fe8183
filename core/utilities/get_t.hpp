// Reading a request parameter with a default.
#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// The text at `path`; the default when the path is missing or the value is "null" in any case.
tstring get_t(const tptree& tree, const tstring& path, const tstring& default_value);
// A copy of the subtree at `path`, or of the default.
tptree get_t(const tptree& tree, const tstring& path, const tptree& default_value);

}  // namespace utilities
