#include "pcprep/text_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace utilities {

namespace {

bool write_all(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

text_lines read_text_lines(const std::string& path) {
  text_lines result;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    result.failure = errno == ENOENT ? read_failure::missing : read_failure::unreadable;
    return result;
  }
  std::ifstream in;
  if (S_ISREG(info.st_mode)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    result.failure = read_failure::unreadable;
    return result;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r' && !in.eof()) line.pop_back();
    result.lines.push_back(line);
  }
  if (in.bad()) {
    result.lines.clear();
    result.failure = read_failure::unreadable;
  }
  return result;
}

bool replace_text_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  // The new file keeps the old one's permissions; a new one gets the usual ones.
  mode_t mode = 0644;
  if (struct stat info {}; ::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
  const std::string temporary = path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool complete = write_all(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  if (!complete || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace utilities
