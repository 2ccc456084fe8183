#include "utilities/module_file.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "protocol/trace.hpp"
#include "utilities/utf.hpp"
#include "win_last_error.h"
#include "win_version.h"

namespace utilities {

namespace {

// Room for the name at the first try: most paths are shorter. A longer one is asked for again
// with twice the room, up to what any path of the system can need.
constexpr DWORD first_room = 260;
constexpr DWORD most_room = 0x10000;

tstring running_platform() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return from_utf8(names.sysname);
}

}  // namespace

tstring get_module_file_name(HINSTANCE module) {
  for (DWORD room = first_room; room <= most_room; room *= 2) {
    std::vector<wchar_t> name(room);
    const DWORD length = GetModuleFileNameW(module, name.data(), room);
    if (length == 0) break;
    // A name that filled the room may have been cut: only a shorter one is whole.
    if (length < room) return tstring(name.data(), length);
  }
  trace_last_error(L"GetModuleFileName");
  return {};
}

tstring get_module_directory() {
  tstring name = get_module_file_name(nullptr);
  // The separator of this platform's paths, or the other platform's.
  const auto cut = name.find_last_of(L"/\\");
  return cut == tstring::npos ? tstring() : name.substr(0, cut);
}

file_version_info get_file_version(const tstring& file_name) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file_name.c_str(), &handle);
  if (size == 0) {
    trace_last_error(L"GetFileVersionInfoSize");
    return {};
  }
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file_name.c_str(), handle, size, block.data())) {
    trace_last_error(L"GetFileVersionInfo");
    return {};
  }
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    trace_last_error(L"VerQueryValue");
    return {};
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  file_version_info result;
  result.version = std::to_wstring(info->dwFileVersionMS >> 16) + L"." +
                   std::to_wstring(info->dwFileVersionMS & 0xFFFF) + L"." +
                   std::to_wstring(info->dwFileVersionLS >> 16) + L"." + std::to_wstring(info->dwFileVersionLS & 0xFFFF);
  result.platform = running_platform();
  return result;
}

void trace_last_error(const tstring& name) {
  if (!tracing()) return;
  const DWORD code = GetLastError();
  wchar_t buffer[256] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer, 256, nullptr);
  tstring message = buffer;
  const auto control = std::find_if(message.begin(), message.end(),
                                    [](wchar_t c) { return c != L'\t' && std::iswcntrl(static_cast<wint_t>(c)); });
  message.erase(control, message.end());
  while (!message.empty() && (message.back() == L'.' || message.back() == L' ')) message.pop_back();
  trace(L"WARNING: ", name, L" failed with error ", code, L" (", message, L")");
}

}  // namespace utilities
