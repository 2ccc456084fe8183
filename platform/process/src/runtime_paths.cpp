/*
 * Chooses the folder for lock files and window sockets and turns Windows object names into paths
 * inside it. runtime_directory prefers XDG_RUNTIME_DIR; otherwise it makes and checks a per-user
 * folder under TMPDIR or /tmp and throws std::system_error when that folder is unfit. runtime_path
 * converts the name to UTF-8, replaces slashes and adds the suffix. runtime_socket_path falls back
 * to a hash-based name when the path would not fit a socket address. The folder is worked out
 * again on every call.
 */
#include "runtime_paths.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "process_control.h"

namespace vtpad_process {

namespace {

std::string environment_folder(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one are treated alike.
  return value != nullptr ? value : "";
}

[[noreturn]] void refuse(int error, const std::string& folder) {
  throw std::system_error(error, std::generic_category(), "runtime folder " + folder);
}

// Without XDG_RUNTIME_DIR: a folder of the user's own in the temporary folder. Lock files and
// sockets right in the shared /tmp could be another user's, made first, and would keep this
// user's program from starting; one made in a folder that another user owns would be theirs.
std::string private_temporary_folder() {
  std::string temporary = environment_folder("TMPDIR");
  if (temporary.empty()) temporary = "/tmp";
  const uid_t user = ::geteuid();
  const std::string folder = temporary + "/vtpad-" + std::to_string(user);
  // EEXIST is let through because an existing entry may be a file or a link; the checks below
  // refuse those.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) refuse(errno, folder);
  struct stat info {};
  // lstat rather than stat, so a symbolic link is seen as a link and refused, not followed.
  if (::lstat(folder.c_str(), &info) != 0) refuse(errno, folder);
  if (!S_ISDIR(info.st_mode) || info.st_uid != user) refuse(EPERM, folder);
  // A folder of the user's own with any group or other permission bits is tightened back to 0700.
  if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) refuse(errno, folder);
  return folder;
}

}  // namespace

std::string runtime_directory() {
  const std::string folder = environment_folder("XDG_RUNTIME_DIR");
  return folder.empty() ? private_temporary_folder() : folder;
}

std::string to_utf8(const std::wstring& text) {
  std::string out;
  for (const wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    // Code points above U+10FFFF and surrogate values become U+FFFD, so each half of a surrogate
    // pair is replaced separately.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Example: U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string runtime_path(const wchar_t* object_name, const char* suffix) {
  // A null name counts as empty and gives "<folder>/<suffix>".
  std::string name = to_utf8(object_name != nullptr ? object_name : L"");
  // Object names may hold characters that a file name cannot.
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  // Example: L"a/b" with ".lock" gives "<folder>/a_b.lock".
  return runtime_directory() + "/" + name + suffix;
}

std::string runtime_socket_path(const wchar_t* object_name, const char* suffix) {
  // One byte of sun_path is kept for the terminating zero.
  constexpr std::size_t max_socket_path = sizeof(sockaddr_un::sun_path) - 1;
  std::string path = runtime_path(object_name, suffix);
  if (path.size() <= max_socket_path) return path;
  // The hash covers the UTF-8 name before slashes are replaced and depends only on it, so every
  // process derives the same path for the same name.
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char c : to_utf8(object_name != nullptr ? object_name : L"")) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  char name[17];
  // Sixteen hex digits and the terminator fill the 17 bytes exactly.
  std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(hash));
  return runtime_directory() + "/" + name + suffix;
}

}  // namespace vtpad_process

namespace vtpad_process_control {

std::string runtime_directory() { return vtpad_process::runtime_directory(); }

}  // namespace vtpad_process_control
