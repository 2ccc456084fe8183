#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// The variable's whole value; empty when it is not set.
tstring get_environment_variable(const tstring& name);

}  // namespace utilities
