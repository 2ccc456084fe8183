#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// Equality with only the ASCII letters folded, as the "C" locale folds them.
bool iequals(const tstring& a, const tstring& b);

}  // namespace utilities
