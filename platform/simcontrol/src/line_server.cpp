#include "line_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>  // before Asio, whose C++20 parts use std::exchange

#include <boost/asio.hpp>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace simcontrol {

namespace {

using boost::asio::local::stream_protocol;

// After running out of file descriptors, accepting again at once would only fail again.
constexpr auto descriptor_pause = std::chrono::milliseconds(50);

class connection : public std::enable_shared_from_this<connection> {
 public:
  connection(const line_server::handler& answer, stream_protocol::socket socket)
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
      self->reply_ = self->answer_(line) + "\n";
      boost::asio::async_write(self->socket_, boost::asio::buffer(self->reply_),
                               [self](boost::system::error_code write_error, std::size_t) {
                                 if (!write_error) self->read_line();
                               });
    });
  }

  const line_server::handler& answer_;
  stream_protocol::socket socket_;
  boost::asio::streambuf buffer_;
  std::string reply_;
};

// The file at the path, if any: only a socket may be replaced.
void clear_path(const std::string& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return;
  if (!S_ISSOCK(found.st_mode)) throw std::runtime_error("the path holds something other than a socket");
  ::unlink(path.c_str());
}

}  // namespace

struct line_server::impl {
  impl(const std::string& socket_path, handler handle) : path(socket_path), answer(std::move(handle)), acceptor(io), pause(io) {
    clear_path(path);
    const stream_protocol::endpoint endpoint(path);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    struct stat made {};
    if (::lstat(path.c_str(), &made) == 0) identity = {made.st_dev, made.st_ino};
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
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) && std::pair{now.st_dev, now.st_ino} == identity)
      ::unlink(path.c_str());
  }

  void accept() {
    acceptor.async_accept([this](boost::system::error_code error, stream_protocol::socket socket) {
      if (error == boost::asio::error::operation_aborted) return;
      if (!error) {
        std::make_shared<connection>(answer, std::move(socket))->start();
        accept();
        return;
      }
      // A failed accept (no descriptor left, a client gone before it was taken) ends only
      // that attempt.
      const bool out_of_descriptors = error.value() == EMFILE || error.value() == ENFILE;
      if (!out_of_descriptors) return accept();
      pause.expires_after(descriptor_pause);
      pause.async_wait([this](boost::system::error_code) { accept(); });
    });
  }

  std::string path;
  handler answer;
  std::pair<dev_t, ino_t> identity{};
  boost::asio::io_context io;
  stream_protocol::acceptor acceptor;
  boost::asio::steady_timer pause;
  std::thread thread;
};

line_server::line_server(const std::string& path, handler answer) : impl_(std::make_unique<impl>(path, std::move(answer))) {}

line_server::~line_server() = default;

}  // namespace simcontrol
