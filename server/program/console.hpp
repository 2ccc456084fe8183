// The program's status lines (standard output) and error lines (standard error), written as
// UTF-8 so that they share the streams with the narrow diagnostics of the other parts.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

enum class console_stream { output, error };

// Writes the text and `line_ends` newlines, then flushes.
void console_write(console_stream stream, const tstring& text, int line_ends = 1);

}  // namespace websocket::applications::vtpadserver
