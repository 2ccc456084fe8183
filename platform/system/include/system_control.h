/* Test control of the system stand-ins: fixed answers instead of the machine's. */
#pragma once

#include <optional>
#include <string>

#include "win_types.h"

namespace vtpad_system_control {

// std::nullopt restores the machine's answer; an empty text makes the call fail.
void set_computer_name(std::optional<std::wstring> name);
void set_user_name(std::optional<std::wstring> name);
void set_ui_language(std::optional<uint16_t> language);

}  // namespace vtpad_system_control
