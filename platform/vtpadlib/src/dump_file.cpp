#include "dump_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "error_codes.h"

namespace vtpadsim {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw error(failed, path + " cannot be written: " + reason);
}

class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }
  // Closing reports a write that failed late (a full disk on some file systems).
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

void write_all(const std::string& path, int fd, const std::vector<uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) refuse(path, std::strerror(errno));
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace

void write_dump_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Non-blocking, so that a FIFO without a reader is refused rather than waited on.
  descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (file.get() < 0) {
    if (errno == ELOOP) refuse(path, "it is a symbolic link, which is not followed");
    refuse(path, std::strerror(errno));
  }
  struct stat found {};
  if (::fstat(file.get(), &found) != 0) refuse(path, std::strerror(errno));
  if (!S_ISREG(found.st_mode)) refuse(path, "it is no regular file");
  // Emptied only now that it is known to be an ordinary file.
  if (::ftruncate(file.get(), 0) != 0) refuse(path, std::strerror(errno));
  write_all(path, file.get(), bytes);
  if (file.close() != 0) refuse(path, std::strerror(errno));
}

}  // namespace vtpadsim
