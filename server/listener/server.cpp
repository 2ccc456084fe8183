#include "listener/server.hpp"

#include <malloc.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

#include "connection/page_allocator.hpp"
#include "listener/descriptor_limit.hpp"
#include "listener/tls_setup.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace {

std::size_t max_connections_from_environment() {
  const char* text = std::getenv("VTPAD_MAX_CONNECTIONS");
  if (text == nullptr) return server::default_max_connections;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value == 0) return server::default_max_connections;
  return static_cast<std::size_t>(value);
}

}  // namespace

server::server(boost::asio::io_context& io_context, const boost::asio::ip::tcp::endpoint& endpoint,
               const tstring& tls_folder)
    : io_context_(io_context),
      context_(boost::asio::ssl::context::sslv23),
      signals_(io_context),
      acceptor_(io_context),
      accept_retry_(io_context),
      memory_check_(io_context),
      max_connections_(connections_that_fit(max_connections_from_environment())) {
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
  check_memory_later();
}

server::~server() {
  if (!stopped_) handle_stop();
}

void server::run() { io_context_.run(); }

void server::start_accept() {
  boost::shared_ptr<server_session> connection;
  try {
    connection = boost::allocate_shared<server_session>(page_allocator<server_session>(), context_,
                                                        &session_with_opened_device_, io_context_, &use_tls_,
                                                        &connections_, &module_handle_holder_);
    connections_.push_back(connection);
    acceptor_.async_accept(connection->accept_socket(), [this, connection](const boost::system::error_code& error) {
      handle_accept(connection, error);
    });
  } catch (const std::exception& e) {
    // Out of memory for one more connection ends nothing that runs: try again later.
    if (connection) connection->close();
    utilities::trace(L"WARNING: no connection could be prepared, what: ", e.what());
    accept_later();
  }
}

void server::accept_later() {
  accept_retry_.expires_after(accept_retry_delay);
  accept_retry_.async_wait([this](const boost::system::error_code& error) {
    if (!error && !stopped_) start_accept();
  });
}

void server::check_memory_later() {
  memory_check_.expires_after(memory_check_interval);
  memory_check_.async_wait([this](const boost::system::error_code& error) {
    if (error || stopped_) return;
    // The memory of connections that have gone lies between blocks still in use, where the
    // allocator does not give it back by itself; an idle server should shrink again.
    if (connections_.size() < connections_at_last_check_) ::malloc_trim(0);
    connections_at_last_check_ = connections_.size();
    check_memory_later();
  });
}

void server::handle_accept(const boost::shared_ptr<server_session>& connection,
                           const boost::system::error_code& error) {
  if (stopped_) return;
  if (error) {
    connection->close();
    if (utilities::tracing()) {
      std::wostringstream address;
      address << static_cast<const void*>(connection.get());
      utilities::trace(L"WARNING: session has been deleted, Error, deleted session: ", address.str(), L", error: ",
                       error.message());
    }
    // Accepting again at once would fail again at once while descriptors are used up.
    accept_later();
    return;
  }
  // The connection just accepted is in the list too.
  if (connections_.size() > max_connections_) {
    utilities::trace(L"WARNING: too many connections, the new one is closed");
    connection->close();
  } else {
    start_connection(connection);
  }
  start_accept();
}

void server::start_connection(const boost::shared_ptr<server_session>& connection) {
  try {
    connection->start();
  } catch (const std::exception& e) {
    // Only this connection is lost when its first steps find no memory.
    utilities::trace(L"WARNING: a connection could not start, what: ", e.what());
    connection->close();
  }
}

void server::handle_stop() {
  if (!io_context_.stopped()) io_context_.stop();
  // close() takes each connection out of the list; work on a copy.
  const connection_list connections = connections_;
  for (const auto& connection : connections) connection->close();
  connections_.clear();
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  accept_retry_.cancel(ignored);
  memory_check_.cancel(ignored);
  signals_.cancel(ignored);
  stopped_ = true;
}

}  // namespace websocket::applications::vtpadserver
