// The serial as the signature data carries it: the pad id of SignData and of ISO records is
// text in Windows-1252, one byte a character, at most 16 of them.
#pragma once

#include <string>

namespace vtpadsim {

// The serial (UTF-8) in the signature data's code page; a character that has no place in it
// becomes '?'.
std::string pad_id_of_serial(const std::string& serial);

// Whether every character of the serial reaches the signature data as it is.
bool serial_fits_pad_id(const std::string& serial);

}  // namespace vtpadsim
