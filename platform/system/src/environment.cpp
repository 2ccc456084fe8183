/*
 * Reads an environment variable with getenv, converting the name to UTF-8 and the value back from
 * UTF-8, and follows Windows' size rules.
 */
#include <cstdlib>
#include <cwchar>
#include <string>

#include "utf8.hpp"
#include "win_environment.h"
#include "win_last_error.h"

DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* raw = std::getenv(vtpad_system_detail::to_utf8(name).c_str());
  if (raw == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const std::wstring value = vtpad_system_detail::from_utf8(raw);
  // A null or too-small buffer returns the units needed, counting the zero, and leaves the last
  // error as it was. Success instead returns the length without the zero.
  if (buffer == nullptr || size < value.size() + 1) return static_cast<DWORD>(value.size() + 1);
  std::wmemcpy(buffer, value.c_str(), value.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value.size());
}
