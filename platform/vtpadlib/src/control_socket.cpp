/*
 * Serves the control socket with Boost.Asio on a thread of its own. impl removes any file at the
 * path, binds, listens and keeps one accept pending. Each connection reads a line up to '\n' and
 * answers it; only after the answer is written does it read the next line, so the answers come
 * back in order.
 */
#include "control_socket.h"

#include <unistd.h>

#include <utility>  // before Asio, whose C++20 parts use std::exchange

#include <boost/asio.hpp>
#include <thread>

#include "control_commands.h"

namespace vtpadsim {

namespace {

using boost::asio::local::stream_protocol;

// A line longer than this is refused and the connection closed.
constexpr std::size_t max_line = 4u << 20;

class connection : public std::enable_shared_from_this<connection> {
 public:
  // A maximum of max_line (4 MiB) on the streambuf makes async_read_until fail when no '\n' comes
  // in time, which drops the connection.
  connection(simulator& sim, stream_protocol::socket socket)
      : sim_(sim), socket_(std::move(socket)), buffer_(max_line) {}

  void start() { read_line(); }

 private:
  void read_line() {
    // Each handler holds self, so the connection lives as long as a read or write is pending; once
    // a handler ends without starting another, the connection and its socket go away.
    auto self = shared_from_this();
    boost::asio::async_read_until(socket_, buffer_, '\n', [self](boost::system::error_code error, std::size_t length) {
      // A client that leaves mid-line, or sends an endless line, is simply dropped.
      if (error) return;
      // length runs up to and including the '\n'; any bytes after it stay in buffer_ for the next
      // read.
      std::string line(boost::asio::buffers_begin(self->buffer_.data()),
                       boost::asio::buffers_begin(self->buffer_.data()) + static_cast<std::ptrdiff_t>(length));
      self->buffer_.consume(length);
      // The reply is kept in a member because async_write uses the buffer until the write
      // completes.
      self->reply_ = handle_control_line(self->sim_, line) + "\n";
      boost::asio::async_write(self->socket_, boost::asio::buffer(self->reply_),
                               [self](boost::system::error_code write_error, std::size_t) {
                                 if (!write_error) self->read_line();
                               });
    });
  }

  simulator& sim_;
  stream_protocol::socket socket_;
  boost::asio::streambuf buffer_;
  std::string reply_;
};

}  // namespace

struct control_socket::impl {
  // acceptor(io) works because io is declared before acceptor and so is constructed first.
  impl(simulator& sim, const std::string& socket_path) : sim_(sim), path(socket_path), acceptor(io) {
    ::unlink(path.c_str());
    const stream_protocol::endpoint endpoint(path);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    // The first accept is queued before the thread starts, so io.run has work and does not return
    // at once.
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
    ::unlink(path.c_str());
  }

  void accept() {
    acceptor.async_accept([this](boost::system::error_code error, stream_protocol::socket socket) {
      if (error) return;
      std::make_shared<connection>(sim_, std::move(socket))->start();
      accept();
    });
  }

  simulator& sim_;
  std::string path;
  boost::asio::io_context io;
  stream_protocol::acceptor acceptor;
  std::thread thread;
};

control_socket::control_socket(simulator& sim, const std::string& path) : impl_(std::make_unique<impl>(sim, path)) {}

control_socket::~control_socket() = default;

}  // namespace vtpadsim
