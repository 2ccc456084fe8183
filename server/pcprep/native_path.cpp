/*
 * Maps backslash-built paths to the slash form that POSIX calls open, and finds the home folder.
 */
#include "pcprep/native_path.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "utilities/environment.hpp"
#include "utilities/utf.hpp"

namespace utilities {

std::string native_path(const tstring& windows_path) {
  std::string path = to_utf8(windows_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

tstring home_folder() {
  tstring home = get_environment_variable(L"HOME");
  if (!home.empty()) return home;
  // Falls back to the account's entry when HOME is unset or empty.
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return from_utf8(user->pw_dir);
  return {};
}

}  // namespace utilities
