/*
 * Converts a serial to Windows-1252 and finds loss by converting back: a character replaced by '?'
 * no longer matches the UTF-16 original.
 */
#include "pad_id.h"

#include "data/windows_1252.h"
#include "utf16.h"

namespace vtpadsim {

std::string pad_id_of_serial(const std::string& serial) { return utilities::to_windows_1252(to_utf16(serial)); }

bool serial_fits_pad_id(const std::string& serial) {
  return utilities::from_windows_1252(pad_id_of_serial(serial)) == to_utf16(serial);
}

}  // namespace vtpadsim
