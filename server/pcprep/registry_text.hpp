// The text values of the registry (UTF-16LE bytes) as the wide texts that the preparation edits.
// The registry takes any 16-bit units, valid UTF-16 or not, and a value written back must hold
// the units it was read with: entries of other programs in a list are theirs, unpaired
// surrogates included. A wide character holds any unit, so nothing is dropped either way.
#pragma once

#include <vector>

#include "protocol/tstring.hpp"
#include "win_types.h"

namespace websocket::applications::vtpadserver {

// The text of a value's bytes: pairs of surrogates become one character, every other unit one
// character of its own value. Trailing NULs (the terminator and any padding) are not text.
tstring registry_text_of(const std::vector<BYTE>& data);
// The bytes that registry_text_of reads as `text`, terminator included.
std::vector<BYTE> registry_bytes_of(const tstring& text);

}  // namespace websocket::applications::vtpadserver
