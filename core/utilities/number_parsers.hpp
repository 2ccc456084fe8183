// Number parsers for request parameters. None throws: a text that is not wholly
// the expected form gives the failure value (0, or the default given).
#pragma once

#include <cstdint>

#include "protocol/tstring.hpp"
#include "win_types.h"

namespace utilities {

using natural_number = int64_t;

// Decimal within 32 bits signed, or "0x" and hexadecimal digits up to the first other
// character (read as 32 bits unsigned, returned as signed).
LONG parse_long(const tstring& text);
// Decimal within 32 bits unsigned; a leading '-' negates modulo 2^32.
DWORD parse_dword(const tstring& text);
uint32_t parse_unsigned_int(const tstring& text);
// Boost's lexical_cast to double.
double parse_double(const tstring& text, double default_value);
tstring parse_number(natural_number number, const tstring& default_value);

}  // namespace utilities
