#include "registry_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "system_files.h"

namespace vtpad_registry {

namespace {

constexpr const char* data_file = "registry.txt";
constexpr const char* lock_file = ".lock";

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return "/tmp";
}

// flock keeps other processes out; threads of this process also queue here first so that a
// process never waits on a lock it holds itself.
std::mutex& process_lock() {
  static std::mutex lock;
  return lock;
}

class file_lock {
 public:
  explicit file_lock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~file_lock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

LSTATUS unreadable_status(int error) { return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTREAD; }

// Only a file that does not exist is an empty registry. One that exists but cannot be read or
// parsed is an error: treating it as empty would let the next change overwrite every key in it.
LSTATUS load(const std::filesystem::path& file, registry_node* root) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno != ENOENT) return unreadable_status(errno);
    *root = registry_node{};
    return ERROR_SUCCESS;
  }
  if (!S_ISREG(info.st_mode)) return ERROR_CANTREAD;
  std::ifstream in(file, std::ios::binary);
  if (!in) return unreadable_status(errno);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return ERROR_CANTREAD;
  std::optional<registry_node> tree = read_tree(text.str());
  if (!tree) return ERROR_BADDB;
  *root = std::move(*tree);
  return ERROR_SUCCESS;
}

// Owner-only, like the lock file: the registry belongs to one user.
bool save(const std::filesystem::path& file, const registry_node& root) {
  return vtpad_files::replace_file(file, write_tree(root), 0600);
}

}  // namespace

std::filesystem::path registry_folder() {
  if (const char* dir = std::getenv("VTPAD_REGISTRY_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return std::filesystem::path(config) / "vtpad" / "registry";
  return home_folder() / ".config" / "vtpad" / "registry";
}

LSTATUS with_registry(const std::function<LSTATUS(registry_node& root, bool* changed)>& operation) {
  const std::filesystem::path folder = registry_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::lock_guard guard(process_lock());
  file_lock lock(folder / lock_file);
  if (!lock.held()) return ERROR_ACCESS_DENIED;
  registry_node root;
  if (const LSTATUS loaded = load(folder / data_file, &root); loaded != ERROR_SUCCESS) return loaded;
  bool changed = false;
  const LSTATUS status = operation(root, &changed);
  if (changed && !save(folder / data_file, root)) return ERROR_CANTWRITE;
  return status;
}

}  // namespace vtpad_registry
