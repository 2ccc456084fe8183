/*
 * Runs a loopback WebSocket server on a port the system picks, with its I/O context turning on one
 * background thread that the constructor starts and the destructor stops and joins. Each accepted
 * socket becomes an answering_session that does the handshake and then loops: read a message,
 * discard it, write the fixed reply as text, read again. Every pending handler holds the session
 * through shared_from_this, and the session reads the reply by reference from the server's own
 * string.
 */
#include "reference_server.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace {

namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

class answering_session : public std::enable_shared_from_this<answering_session> {
 public:
  answering_session(tcp::socket socket, const std::string& reply) : ws_(std::move(socket)), reply_(reply) {}

  void start() {
    ws_.async_accept([self = shared_from_this()](boost::beast::error_code error) {
      if (!error) self->read();
    });
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
      if (error) return;
      self->buffer_.consume(self->buffer_.size());
      self->ws_.text(true);
      self->ws_.async_write(boost::asio::buffer(self->reply_),
                            [self](boost::beast::error_code write_error, std::size_t) {
                              if (!write_error) self->read();
                            });
    });
  }

  websocket::stream<tcp::socket> ws_;
  boost::beast::flat_buffer buffer_;
  const std::string& reply_;
};

}  // namespace

reference_server::reference_server(std::string reply)
    : reply_(std::move(reply)), acceptor_(io_context_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  // accept() is armed before the thread starts, so run() finds work waiting and does not return at
  // once.
  accept();
  thread_ = std::thread([this] { io_context_.run(); });
}

reference_server::~reference_server() {
  io_context_.stop();
  thread_.join();
}

void reference_server::accept() {
  acceptor_.async_accept([this](boost::beast::error_code error, tcp::socket socket) {
    if (!error) std::make_shared<answering_session>(std::move(socket), reply_)->start();
    // Accepting is re-armed after every attempt, whether it failed or not, so the acceptor keeps
    // taking connections.
    accept();
  });
}
