#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "system_files.h"

namespace vtpad_files {

namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int max_links = 40;

constexpr const char* copy_infix = ".tmp.";

// The file that writing through `path` would reach: a user's link stays a link and the file
// it points at (which need not exist yet) gets the new contents. None for a loop of links.
std::optional<std::filesystem::path> link_target(std::filesystem::path path) {
  for (int followed = 0; followed <= max_links; ++followed) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::nullopt;
}

bool write_all(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The writer named in a new copy's file name, when `name` is one of `target`'s copies.
std::optional<pid_t> copy_writer(const std::string& name, const std::string& target) {
  const std::string prefix = target + copy_infix;
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  pid_t pid = 0;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, pid);
  if (error != std::errc() || end != last || pid <= 0) return std::nullopt;
  return pid;
}

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A copy whose writer was killed before it could rename it stays behind; the next writer
// removes it. A writer holds a lock on its copy until the copy is renamed, so that a writer in
// another process-number space, whose number means nothing here, keeps its copy too.
void remove_copies_of_gone_writers(const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::directory_iterator entries(target.parent_path(), error);
  if (error) return;
  const std::string target_name = target.filename().string();
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::optional<pid_t> writer = copy_writer(entry.path().filename().string(), target_name);
    if (!writer || *writer == ::getpid() || !process_is_gone(*writer)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

}  // namespace

bool replace_file(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  const std::optional<std::filesystem::path> target = link_target(path);
  if (!target) {
    errno = ELOOP;
    return false;
  }
  remove_copies_of_gone_writers(*target);
  struct stat old_file {};
  const bool existed = ::stat(target->c_str(), &old_file) == 0;
  std::filesystem::path temporary = *target;
  temporary += copy_infix + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool replaced = ::flock(fd, LOCK_EX) == 0 && write_all(fd, text) &&
                        (!existed || ::fchmod(fd, old_file.st_mode & 07777) == 0) && ::fsync(fd) == 0 &&
                        ::rename(temporary.c_str(), target->c_str()) == 0;
  const int error = errno;
  if (!replaced) ::unlink(temporary.c_str());
  ::close(fd);
  errno = error;
  return replaced;
}

}  // namespace vtpad_files
