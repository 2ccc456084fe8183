#include "line_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>  // before Asio, whose C++20 parts use std::exchange

#include <boost/asio.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

namespace simcontrol {

namespace {

using boost::asio::local::stream_protocol;

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

class connection : public std::enable_shared_from_this<connection> {
 public:
  connection(const line_server::deferred_handler& answer, stream_protocol::socket socket)
      : answer_(answer), socket_(std::move(socket)), buffer_(line_server::max_line) {}

  void start() { read_line(); }

 private:
  void read_line() {
    auto self = shared_from_this();
    boost::asio::async_read_until(socket_, buffer_, '\n', [self](boost::system::error_code error, std::size_t length) {
      // A client that leaves mid-line, or sends an endless line, is simply dropped.
      if (error) return;
      std::string line(boost::asio::buffers_begin(self->buffer_.data()),
                       boost::asio::buffers_begin(self->buffer_.data()) + static_cast<std::ptrdiff_t>(length));
      self->buffer_.consume(length);
      // A blank line (a client's habit of ending with an extra line feed) asks for nothing.
      if (blank(line)) return self->read_line();
      self->answer_(line, [self](std::string answer) {
        boost::asio::post(self->socket_.get_executor(),
                          [self, answer = std::move(answer)]() mutable { self->write(std::move(answer)); });
      });
    });
  }

  void write(std::string answer) {
    reply_ = std::move(answer) + "\n";
    auto self = shared_from_this();
    boost::asio::async_write(socket_, boost::asio::buffer(reply_), [self](boost::system::error_code error, std::size_t) {
      if (!error) self->read_line();
    });
  }

  const line_server::deferred_handler& answer_;
  stream_protocol::socket socket_;
  boost::asio::streambuf buffer_;
  std::string reply_;
};

// Whether a process still accepts on the socket at the path.
bool served(const std::string& path) {
  boost::asio::io_context probe_io;
  stream_protocol::socket probe(probe_io);
  boost::system::error_code error;
  probe.connect(stream_protocol::endpoint(path), error);
  if (!error) return true;
  if (error != boost::asio::error::connection_refused)
    throw std::runtime_error("the socket there cannot be examined: " + error.message());
  return false;
}

// The path is free, or holds a socket that nobody serves. Anything else belongs to someone
// else and is left alone; the server then does not start.
void claim_path(const std::string& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) {
    if (errno == ENOENT) return;
    throw std::runtime_error(std::string("the path cannot be examined: ") + std::strerror(errno));
  }
  if (!S_ISSOCK(found.st_mode)) throw std::runtime_error("the path holds something that is no socket; it is left as it is");
  if (served(path))
    throw std::runtime_error("another process serves a socket there");
  ::unlink(path.c_str());
}

struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<file_identity> socket_at(const std::string& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0 || !S_ISSOCK(found.st_mode)) return std::nullopt;
  return file_identity{found.st_dev, found.st_ino};
}

// Whoever may connect drives the pad and writes files as this process's user, so the socket is
// the user's alone whatever the umask made of it. Done before listening: until then no client
// can connect at all. The path is not followed, should something else have taken it meanwhile.
void make_private(const std::string& path, const file_identity& bound) {
  if (::fchmodat(AT_FDCWD, path.c_str(), S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error(std::string("the socket cannot be made private: ") + std::strerror(errno));
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0 || found.st_dev != bound.device || found.st_ino != bound.inode ||
      (found.st_mode & 07777) != (S_IRUSR | S_IWUSR))
    throw std::runtime_error("the socket was replaced before it could be made private");
}

// Accepting fails while the process has no file descriptor to spare; the client waits in the
// backlog until one is free again.
bool out_of_descriptors(const boost::system::error_code& error) {
  return error == boost::system::errc::too_many_files_open ||
         error == boost::system::errc::too_many_files_open_in_system || error == boost::asio::error::no_buffer_space ||
         error == boost::asio::error::no_memory;
}

// Accepting again at once would only fail again.
constexpr std::chrono::milliseconds wait_for_descriptors{50};

}  // namespace

struct line_server::impl {
  impl(const std::string& socket_path, deferred_handler handle)
      : path(socket_path), answer(std::move(handle)), acceptor(io), retry_timer(io) {
    claim_path(path);
    const stream_protocol::endpoint endpoint(path);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    created = socket_at(path);
    try {
      if (!created) throw std::runtime_error("the socket vanished as soon as it was made");
      make_private(path, *created);
    } catch (...) {
      remove_own_socket();
      throw;
    }
    acceptor.listen();
    accept();
    thread = std::thread([this] {
      try {
        io.run();
      } catch (...) {
        // Nothing escapes the thread; the socket simply stops serving.
      }
    });
  }

  ~impl() {
    io.stop();
    if (thread.joinable()) thread.join();
    remove_own_socket();
  }

  // Only the socket this server made: the path may have been taken over by a file or a socket
  // of someone else since.
  void remove_own_socket() const {
    const auto now = socket_at(path);
    if (created && now && now->device == created->device && now->inode == created->inode) ::unlink(path.c_str());
  }

  void accept() {
    acceptor.async_accept([this](boost::system::error_code error, stream_protocol::socket socket) {
      if (error == boost::asio::error::operation_aborted) return;
      if (!error) {
        std::make_shared<connection>(answer, std::move(socket))->start();
      } else if (out_of_descriptors(error)) {
        retry_timer.expires_after(wait_for_descriptors);
        retry_timer.async_wait([this](boost::system::error_code wait_error) {
          if (!wait_error) accept();
        });
        return;
      }
      // A client that gave up before it was accepted costs nothing; the next one is served.
      accept();
    });
  }

  std::string path;
  deferred_handler answer;
  std::optional<file_identity> created;
  boost::asio::io_context io;
  stream_protocol::acceptor acceptor;
  boost::asio::steady_timer retry_timer;
  std::thread thread;
};

line_server::line_server(const std::string& path, handler answer)
    : line_server(
          path, [answer = std::move(answer)](const std::string& line, const reply& give) { give(answer(line)); },
          answers_later{}) {}

line_server::line_server(const std::string& path, deferred_handler answer, answers_later)
    : impl_(std::make_unique<impl>(path, std::move(answer))) {}

line_server::~line_server() = default;

}  // namespace simcontrol
