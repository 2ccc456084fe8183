// Texts of Windows error codes for the exceptions of the PC preparation.
#pragma once

#include <cstdint>
#include <string>

namespace vn {

// "text: (0x<code>) <system message>", or "(0x<code>) <system message>" without a text;
// the system message keeps its line end. Codes without a message give
// "[text: ]can't format message, raw code is 0x<code>".
std::string format_message(int32_t code, const char* text);

}  // namespace vn
