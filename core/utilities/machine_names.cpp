/*
 * Reads the computer and user names in two calls: the first asks for the size, the second fills a
 * buffer of that size. Either gives an empty text on failure.
 */
#include "utilities/machine_names.hpp"

#include <vector>

#include "win_names.h"

namespace utilities {

tstring get_computer_name() {
  DWORD size = 0;
  GetComputerNameW(nullptr, &size);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size);
  if (!GetComputerNameW(buffer.data(), &size)) return {};
  // After success the computer name's size excludes the zero, unlike the user name's size below.
  return tstring(buffer.data(), size);
}

tstring get_user_name() {
  DWORD size = 0;
  GetUserNameW(nullptr, &size);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size);
  if (!GetUserNameW(buffer.data(), &size) || size == 0) return {};
  return tstring(buffer.data(), size - 1);  // the size counts the zero
}

}  // namespace utilities
