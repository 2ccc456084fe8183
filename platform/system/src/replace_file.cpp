#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "system_files.h"

namespace vtpad_files {

namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int max_links = 40;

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
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool replace_file(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  const std::optional<std::filesystem::path> target = link_target(path);
  if (!target) return false;
  struct stat old_file {};
  const bool existed = ::stat(target->c_str(), &old_file) == 0;
  std::filesystem::path temporary = *target;
  temporary += ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool complete = write_all(fd, text) && (!existed || ::fchmod(fd, old_file.st_mode & 07777) == 0) &&
                        ::fsync(fd) == 0;
  ::close(fd);
  if (!complete || ::rename(temporary.c_str(), target->c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vtpad_files
