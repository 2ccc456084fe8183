// The signature formats store their texts in Windows-1252, one byte per character, so the
// byte limits of the pad id, software name and time stamp hold as on the original platform.
#ifndef VTPAD_SIGUTILS_DATA_WINDOWS_1252_H
#define VTPAD_SIGUTILS_DATA_WINDOWS_1252_H

#include <string>
#include <string_view>

namespace utilities {

// Characters that Windows-1252 cannot hold become '?', one per character (a surrogate pair
// counts as one character; a lone surrogate too).
std::string to_windows_1252(std::u16string_view text);

// Every byte maps to one UTF-16 unit.
std::u16string from_windows_1252(std::string_view text);

}  // namespace utilities

#endif
