/*
 * Keeps the last error separately for each thread, and formats the messages of the codes in its
 * table. FormatMessageW supports only FORMAT_MESSAGE_FROM_SYSTEM into a buffer the caller
 * supplies, and ignores its other arguments. Each message is returned with CR LF added.
 */
#include <cwchar>
#include <string>
#include <string_view>

#include "win_last_error.h"

namespace {

// Each thread starts at ERROR_SUCCESS and never sees another thread's code.
thread_local DWORD last_error = ERROR_SUCCESS;

struct message {
  DWORD code;
  std::wstring_view text;
};

// The codes that the stand-ins of this folder set, with the system's texts.
constexpr message messages[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BUFFER_OVERFLOW, L"The file name is too long."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, L"The system could not find the environment option that was entered."},
    {ERROR_NONE_MAPPED, L"No mapping between account names and security IDs was done."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, L"The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, L"The specified resource type cannot be found in the image file."},
};

}  // namespace

DWORD GetLastError() { return last_error; }

void SetLastError(DWORD code) { last_error = code; }

DWORD FormatMessageW(DWORD flags, const void*, DWORD message_id, DWORD, wchar_t* buffer, DWORD size, void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || buffer == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const message& m : messages) {
    if (m.code != message_id) continue;
    // For example, "Access is denied." has 17 characters and 19 with CR LF. It needs a size of 20
    // to fit the zero, and the function returns 19.
    const std::wstring text = std::wstring(m.text) + L"\r\n";
    if (text.size() + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
  }
  // This is the result for a code that is not in the table.
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
