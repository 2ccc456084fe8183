#pragma once

#include <string_view>

#include "protocol/tstring.hpp"

namespace utilities {

// Equality with only the ASCII letters folded, as the "C" locale folds them.
bool iequals(std::wstring_view a, std::wstring_view b);

}  // namespace utilities
