// UTF-16 texts at the driver interface, UTF-8 inside.
#pragma once

#include <cstdint>
#include <string>

namespace vtpadsim {

std::string to_utf8(const std::u16string& text);
std::u16string to_utf16(const std::string& text);

// The zero-terminated text at the pointer; reading stops after max_units as a guard.
std::u16string from_c_text(const char16_t* text, std::size_t max_units = 1u << 20);

// Copies text and its terminating zero into a buffer of capacity units, cutting the text
// so that it always fits.
void copy_truncated(const std::u16string& text, char16_t* buffer, std::size_t capacity);

}  // namespace vtpadsim
