// Text in the system ANSI code page (this build: the locale's encoding, UTF-8).
#pragma once

#include <string>

#include "protocol/tstring.hpp"

namespace utilities {

// Characters without an exact form in the code page become its default character.
std::string wide_to_ansi(const tstring& text);
tstring ansi_to_wide(const std::string& text);
void ansi_to_wide(const std::string& text, tstring& result);

}  // namespace utilities
