/*
 * Finds the full path of a module's file. A null handle means the running program, whose path is
 * read from /proc/self/exe. Any other handle is looked up with dladdr1 and the path resolved with
 * realpath. The path is then converted from UTF-8, with Windows' rules for a name that is too
 * long.
 */
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "utf8.hpp"
#include "win_last_error.h"
#include "win_module.h"

namespace {

std::string program_path() {
  std::string path(PATH_MAX, '\0');
  // readlink writes no terminating zero; the string is cut to the n bytes it returns.
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

std::string module_path(HMODULE module) {
  if (module == nullptr) return program_path();
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The program's own entry has an empty name; dladdr would give the name it was started by.
  if (map != nullptr && (map->l_name == nullptr || map->l_name[0] == '\0')) return program_path();
  if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
  char* full = ::realpath(info.dli_fname, nullptr);
  // If realpath fails, the name that dladdr gave is used as it is.
  std::string path = full ? full : info.dli_fname;
  ::free(full);
  return path;
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, wchar_t* filename, DWORD size) {
  const std::string path = module_path(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  // With no buffer the error is ERROR_INSUFFICIENT_BUFFER, even though the path is known.
  if (filename == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::wstring wide = vtpad_system_detail::from_utf8(path);
  // A name that is too long is cut to size - 1 units plus the zero, and size is returned. For
  // example, a size of 5 with "/usr/bin/x" writes "/usr" and returns 5.
  if (wide.size() + 1 > size) {
    std::wmemcpy(filename, wide.data(), size - 1);
    filename[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(filename, wide.c_str(), wide.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(wide.size());
}
