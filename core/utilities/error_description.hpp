// Texts for negative return codes: the system's own, a fixed one while a Wacom
// pad is driven, else the pad driver library's.
#pragma once

#include <cstdint>

#include "protocol/tstring.hpp"

namespace utilities {

// Sets `text` to the description of `code`; leaves it unchanged when there is none.
void get_error_description(int32_t code, tstring& text);

// Whether the Wacom support object exists; its owner keeps this up to date.
bool wacom_support_exists();
void set_wacom_support_exists(bool exists);

}  // namespace utilities
