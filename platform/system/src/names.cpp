/*
 * Gets the computer name and the user name from the answers fixed through control_state when those
 * are set. Otherwise it uses gethostname and the password entry of the effective user ID. Both
 * public functions treat an empty name as a failure, and for a buffer that is too small they
 * report the units needed, counting the zero. They differ in the size they report on success and
 * in their error codes.
 */
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "control_state.hpp"
#include "utf8.hpp"
#include "win_last_error.h"
#include "win_names.h"

namespace {

std::wstring host_name() {
  if (auto fixed = vtpad_system_detail::computer_name_override()) return *fixed;
  char name[HOST_NAME_MAX + 1] = {};
  // gethostname is given one byte less than the zeroed array, so the name always ends in a zero.
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return vtpad_system_detail::from_utf8(name);
}

std::wstring login_name() {
  if (auto fixed = vtpad_system_detail::user_name_override()) return *fixed;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it knows no limit, and 16384 bytes are used then.
  std::vector<char> storage(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // An unknown user (found is null) or an error gives an empty name, so GetUserNameW fails with
  // ERROR_NONE_MAPPED.
  if (::getpwuid_r(::geteuid(), &entry, storage.data(), storage.size(), &found) != 0 || found == nullptr)
    return {};
  return vtpad_system_detail::from_utf8(found->pw_name);
}

}  // namespace

BOOL GetComputerNameW(wchar_t* buffer, DWORD* size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring name = host_name();
  // A fixed answer set to an empty string also fails here.
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  std::wmemcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return 1;
}

BOOL GetUserNameW(wchar_t* buffer, DWORD* size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring name = login_name();
  if (name.empty()) {
    SetLastError(ERROR_NONE_MAPPED);
    return 0;
  }
  if (buffer == nullptr || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size() + 1);
  return 1;
}
