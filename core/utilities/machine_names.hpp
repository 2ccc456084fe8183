#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// Empty when the system cannot say.
tstring get_computer_name();
tstring get_user_name();

}  // namespace utilities
