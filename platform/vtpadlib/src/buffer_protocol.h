// The two-call protocols: a first call with a null buffer learns the size, a second call
// with a buffer of that size receives the data. Nothing is ever written past the size the
// caller states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtpadsim {

// Bytes; *size in bytes.
int32_t deliver_bytes(const std::vector<uint8_t>& bytes, uint8_t* buffer_or_null, int32_t* size);

// A text with its terminating zero; *size_bytes counts bytes, the zero included.
int32_t deliver_text_bytes(const std::u16string& text, char16_t* buffer_or_null, int32_t* size_bytes);

// A text; *length_units counts UTF-16 units without the terminating zero, which is written
// only when the buffer has room for it.
int32_t deliver_text_units(const std::u16string& text, char16_t* buffer_or_null, int32_t* length_units);

}  // namespace vtpadsim
