/*
 * Carries window messages between processes over Unix-domain stream sockets, one text line
 * "message wparam lparam" per connection. A window_socket binds and listens at its path, then runs
 * serve on its own thread, which accepts connections one at a time and passes each parsed line to
 * the receiver. A pipe wakes that thread for shutdown, and the destructor joins it before closing
 * the descriptors and removing the socket file. window_socket_answers and send_to_window_socket
 * are the client side.
 */
#include "window_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace vtpad_process {

namespace {

// The most bytes read from one connection; a longer line is cut at 64.
constexpr std::size_t max_line = 64;

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path plus its terminator must fit, so a path of exactly sizeof(sun_path) bytes already
  // throws ENAMETOOLONG.
  if (path.size() >= sizeof(address.sun_path)) throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int connect_to(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  try {
    const sockaddr_un address = address_of(path);
    // A failed connect, or a path too long for an address, ends in -1.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
  } catch (const std::system_error&) {
  }
  ::close(fd);
  return -1;
}

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

window_socket::window_socket(std::string path, receiver on_message)
    : path_(std::move(path)), on_message_(std::move(on_message)) {
  // The address is built first, so a path that is too long throws before any descriptor is opened.
  const sockaddr_un address = address_of(path_);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) fail("socket");
  // A socket left by a process that ended without cleaning up is in the way.
  ::unlink(path_.c_str());
  // With umask 0077 the socket file that bind creates is open to its owner alone; the old mask is
  // restored straight away.
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::umask(old_mask);
  // A throwing constructor runs no destructor, so listen_fd_ is closed here.
  if (bound != 0 || ::listen(listen_fd_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(listen_fd_);
    throw std::system_error(error, std::generic_category(), "window socket " + path_);
  }
  // The thread starts last, after every member that serve uses is ready.
  thread_ = std::thread([this] { serve(); });
}

window_socket::~window_socket() {
  const char stop = 1;
  // One byte on the pipe makes poll report fds[1]; serve returns, and join can finish.
  [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::unlink(path_.c_str());
}

void window_socket::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // An interrupted poll is retried, and any other error ends serve.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked before accept, so a stop request wins over a waiting connection.
    if (fds[1].revents != 0) return;
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is skipped and the loop goes on.
    if (connection < 0) continue;
    read_one(connection);
    ::close(connection);
  }
}

void window_socket::read_one(int connection) {
  std::string line;
  char c = 0;
  // A peer that sends nothing may not hold the window up for long.
  pollfd fd{connection, POLLIN, 0};
  // Each byte waits at most one second; reading stops at '\n', on a closed connection, or after 64
  // bytes.
  while (line.size() < max_line && ::poll(&fd, 1, 1000) > 0 && ::read(connection, &c, 1) == 1 && c != '\n')
    line.push_back(c);
  unsigned long message = 0;
  unsigned long long wparam = 0;
  long long lparam = 0;
  // Only a line with all three numbers is delivered; "1025 7 -1" gives message 1025, wparam 7,
  // lparam -1.
  if (std::sscanf(line.c_str(), "%lu %llu %lld", &message, &wparam, &lparam) == 3)
    on_message_(static_cast<UINT>(message), static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}

bool window_socket_answers(const std::string& path) {
  const int fd = connect_to(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool send_to_window_socket(const std::string& path, UINT message, WPARAM wparam, LPARAM lparam) {
  const int fd = connect_to(path);
  if (fd < 0) return false;
  // Written in the same order and format that read_one scans.
  const std::string line = std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam) + "\n";
  // MSG_NOSIGNAL makes a closed peer an error rather than a SIGPIPE, and a partial send counts as
  // failure.
  const bool sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return sent;
}

}  // namespace vtpad_process
