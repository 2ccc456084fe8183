#include "config/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace websocket::applications::vtpadserver {

namespace {

// A descriptor opened for reading that does not wait for a FIFO's writer, closed at the end of
// its scope.
class read_descriptor {
 public:
  explicit read_descriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~read_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  read_descriptor(const read_descriptor&) = delete;
  read_descriptor& operator=(const read_descriptor&) = delete;

  file_kind kind() const {
    if (fd_ < 0) return file_kind::unopenable;
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return file_kind::unopenable;
    return S_ISREG(status.st_mode) ? file_kind::regular : file_kind::other;
  }

  // The rest of the file, or false when a read fails.
  bool read_all(std::string& bytes) const {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got == 0) return true;
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
};

}  // namespace

file_kind kind_of_file(const std::string& path) { return read_descriptor(path).kind(); }

regular_file_content read_regular_file(const std::string& path) {
  const read_descriptor file(path);
  regular_file_content content;
  content.kind = file.kind();
  if (content.kind == file_kind::regular) content.read_failed = !file.read_all(content.bytes);
  return content;
}

}  // namespace websocket::applications::vtpadserver
