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
#include <system_error>

#include "registry_change.h"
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

// The lock of the store's writers, in a file beside the store. A store that cannot be written
// (a read-only folder or file system, a folder of another user) has no lock file to open and
// needs none: nothing is written there, and what is read was written whole.
class writer_lock {
 public:
  explicit writer_lock(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      error_ = error.value();
      return;
    }
    fd_ = ::open((folder / lock_file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~writer_lock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  writer_lock(const writer_lock&) = delete;
  writer_lock& operator=(const writer_lock&) = delete;

  // 0 while the lock is held, else why the store cannot be written.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

LSTATUS unreadable_status(int error) { return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTREAD; }

// What Windows answers for a write that the disk refuses.
LSTATUS unwritable_status(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return ERROR_CANTWRITE;
  }
}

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

// Owner-only, like the lock file: the registry belongs to one user. Answers the write's error.
LSTATUS save(const std::filesystem::path& file, const registry_node& root) {
  if (vtpad_files::replace_file(file, write_tree(root), 0600)) return ERROR_SUCCESS;
  return unwritable_status(errno);
}

LSTATUS change_locked(const std::function<LSTATUS(registry_node& root, bool* changed)>& operation) {
  const std::filesystem::path folder = registry_folder();
  std::lock_guard guard(process_lock());
  const writer_lock lock(folder);
  registry_node root;
  if (const LSTATUS loaded = load(folder / data_file, &root); loaded != ERROR_SUCCESS) return loaded;
  bool changed = false;
  const LSTATUS status = operation(root, &changed);
  if (!changed) return status;
  if (lock.error() != 0) return unwritable_status(lock.error());
  if (const LSTATUS saved = save(folder / data_file, root); saved != ERROR_SUCCESS) return saved;
  return status;
}

// The copy of the store that the steps of as_one_change work on, on the thread that runs them.
thread_local registry_node* open_change = nullptr;

}  // namespace

std::filesystem::path registry_folder() {
  if (const char* dir = std::getenv("VTPAD_REGISTRY_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return std::filesystem::path(config) / "vtpad" / "registry";
  return home_folder() / ".config" / "vtpad" / "registry";
}

LSTATUS read_registry(const std::function<LSTATUS(const registry_node& root)>& operation) {
  if (open_change != nullptr) return operation(*open_change);
  registry_node root;
  if (const LSTATUS loaded = load(registry_folder() / data_file, &root); loaded != ERROR_SUCCESS) return loaded;
  return operation(root);
}

LSTATUS change_registry(const std::function<LSTATUS(registry_node& root, bool* changed)>& operation) {
  if (open_change == nullptr) return change_locked(operation);
  bool changed = false;
  return operation(*open_change, &changed);
}

LSTATUS as_one_change(const std::function<bool()>& steps) {
  if (open_change != nullptr) {  // part of a change already under way
    registry_node before = *open_change;
    if (!steps()) *open_change = std::move(before);
    return ERROR_SUCCESS;
  }
  return change_locked([&](registry_node& root, bool* changed) -> LSTATUS {
    registry_node copy = root;
    open_change = &copy;
    struct close_change {
      ~close_change() { open_change = nullptr; }
    } at_end;
    if (steps() && copy != root) {
      root = std::move(copy);
      *changed = true;
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace vtpad_registry
