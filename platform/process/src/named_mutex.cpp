#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "runtime_paths.hpp"
#include "win_last_error.h"
#include "win_mutex.h"

namespace {

struct mutex_handle {
  int fd;
  bool owned;
};

int open_lock_file(const wchar_t* name, int flags) {
  try {
    return ::open(vtpad_process::runtime_path(name, ".lock").c_str(), flags | O_CLOEXEC, 0600);
  } catch (const std::system_error& refused) {
    errno = refused.code().value();
    return -1;
  }
}

bool try_lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

HANDLE OpenMutexW(DWORD /*desired_access*/, BOOL /*inherit_handle*/, const wchar_t* name) {
  const int fd = open_lock_file(name, O_RDWR);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (try_lock(fd)) {  // nobody holds it: the mutex does not exist
    ::flock(fd, LOCK_UN);
    ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return new mutex_handle{fd, false};
}

HANDLE CreateMutexW(void* /*security_attributes*/, BOOL initial_owner, const wchar_t* name) {
  const int fd = open_lock_file(name, O_RDWR | O_CREAT);
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(errno));
    return nullptr;
  }
  if (!try_lock(fd)) {
    ::close(fd);
    SetLastError(ERROR_ALREADY_EXISTS);
    return nullptr;
  }
  // The lock marks the mutex as existing; ownership is ours only when asked for.
  return new mutex_handle{fd, initial_owner != 0};
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* handle = static_cast<mutex_handle*>(mutex);
  if (handle == nullptr || !handle->owned) return FALSE;
  handle->owned = false;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  auto* mutex = static_cast<mutex_handle*>(handle);
  if (mutex == nullptr) return FALSE;
  ::close(mutex->fd);  // drops the lock if this handle held it
  delete mutex;
  return TRUE;
}
