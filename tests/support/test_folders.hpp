// Folders of a test's own, made where the build says and never under a fixed name in the shared
// temporary folder, where another run, or another user, could have made it first.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

namespace detail {
inline std::filesystem::path fresh_folder_in(const char* base, const std::string& prefix) {
  std::string pattern = std::string(base) + "/" + prefix + "-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
}
}  // namespace detail

// A fresh folder of mode 0700 whose name starts with `prefix`, in the temporary folder the caller
// names ($TMPDIR, else /tmp): for sockets, whose paths must stay short. Empty when none can be made.
inline std::filesystem::path fresh_temporary_folder(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  return detail::fresh_folder_in(base != nullptr && *base != '\0' ? base : "/tmp", prefix);
}

// A fresh folder of mode 0700 whose name starts with `prefix`, in the build's test output
// (VTPAD_TEST_OUTPUT), where a test that dies before removing it leaves it; for a program run
// without it, in the temporary folder. Empty when none can be made.
inline std::filesystem::path fresh_folder(const std::string& prefix) {
  const char* output = std::getenv("VTPAD_TEST_OUTPUT");
  if (output == nullptr || *output == '\0') return fresh_temporary_folder(prefix);
  return detail::fresh_folder_in(output, prefix);
}

// Whether `user` can enter `folder` and list it: a child takes that user's identity and tries.
// Only root can take another's identity; anyone else is answered for by the modes alone.
inline bool reachable_by(uid_t user, const std::filesystem::path& folder) {
  if (::geteuid() != 0) return ::access(folder.c_str(), R_OK | X_OK) == 0;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool became = ::setgid(user) == 0 && ::setuid(user) == 0;
    ::_exit(became && ::access(folder.c_str(), R_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh folder of mode 0755 that `user` can reach, for a test that reads it as that user: the
// build may lie in a folder only its owner enters (root's home, a clone in a fresh mktemp
// folder), so the temporary folders are tried after it. Empty when there is none; the caller
// removes it.
inline std::filesystem::path fresh_folder_reachable_by(uid_t user, const std::string& prefix) {
  for (const char* variable : {"VTPAD_TEST_OUTPUT", "TMPDIR", ""}) {
    const char* base = *variable != '\0' ? std::getenv(variable) : "/tmp";
    if (base == nullptr || *base == '\0') continue;
    const std::filesystem::path folder = detail::fresh_folder_in(base, prefix);
    if (folder.empty()) continue;
    if (::chmod(folder.c_str(), 0755) == 0 && reachable_by(user, folder)) return folder;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return {};
}

}  // namespace test_support
