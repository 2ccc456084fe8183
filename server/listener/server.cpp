#include "listener/server.hpp"

#include <csignal>
#include <sstream>

#include <boost/make_shared.hpp>

#include "listener/tls_setup.hpp"
#include "protocol/trace.hpp"

namespace websocket::applications::vtpadserver {

server::server(boost::asio::io_context& io_context, const boost::asio::ip::tcp::endpoint& endpoint,
               const tstring& tls_folder)
    : io_context_(io_context),
      context_(boost::asio::ssl::context::sslv23),
      signals_(io_context),
      acceptor_(io_context) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(boost::asio::socket_base::max_listen_connections);

  signals_.add(SIGINT);
  signals_.add(SIGTERM);
  signals_.async_wait([this](const boost::system::error_code& error, int) {
    if (!error) handle_stop();
  });

  use_tls_ = configure_tls(context_, tls_folder);
  start_accept();
}

server::~server() {
  if (!stopped_) handle_stop();
}

void server::run() { io_context_.run(); }

void server::start_accept() {
  auto connection = boost::make_shared<server_session>(context_, &session_with_opened_device_, io_context_, &use_tls_,
                                                       &connections_, &module_handle_holder_);
  connections_.push_back(connection);
  acceptor_.async_accept(connection->accept_socket(), [this, connection](const boost::system::error_code& error) {
    handle_accept(connection, error);
  });
}

void server::handle_accept(const boost::shared_ptr<server_session>& connection,
                           const boost::system::error_code& error) {
  if (stopped_) return;
  if (error) {
    connection->close();
    std::wostringstream address;
    address << static_cast<const void*>(connection.get());
    utilities::trace(L"WARNING: session has been deleted, Error, deleted session: " + address.str());
  } else {
    connection->start();
  }
  start_accept();
}

void server::handle_stop() {
  if (!io_context_.stopped()) io_context_.stop();
  // close() takes each connection out of the list; work on a copy.
  const connection_list connections = connections_;
  for (const auto& connection : connections) connection->close();
  connections_.clear();
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  signals_.cancel(ignored);
  stopped_ = true;
}

}  // namespace websocket::applications::vtpadserver
