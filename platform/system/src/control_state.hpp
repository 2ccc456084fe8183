// The fixed answers that tests set through system_control.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vtpad_system_detail {

std::optional<std::wstring> computer_name_override();
std::optional<std::wstring> user_name_override();
std::optional<uint16_t> ui_language_override();

}  // namespace vtpad_system_detail
