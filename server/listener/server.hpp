// The listener of VTPadServer: TLS context, signal set, acceptor and the live connections,
// with the two values every session of the process shares (module handle and pad slot).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/core/noncopyable.hpp>

#include "connection/server_session.hpp"
#include "protocol/tstring.hpp"
#include "utilities/module_file.hpp"

namespace websocket::applications::vtpadserver {

class server : private boost::noncopyable {
 public:
  // Binds, loads the TLS files of `tls_folder` when both are there, and starts accepting.
  // Throws boost::system::system_error when a step fails.
  server(boost::asio::io_context& io_context, const boost::asio::ip::tcp::endpoint& endpoint,
         const tstring& tls_folder = utilities::get_module_directory());
  virtual ~server();

  // Runs the I/O service on the calling thread until it stops.
  void run();
  // Stops the I/O service and ends every connection. On SIGINT, SIGTERM and destruction.
  void handle_stop();

  boost::asio::ip::tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }
  bool use_tls() const { return use_tls_; }
  std::size_t connection_count() const { return connections_.size(); }

 private:
  void start_accept();
  void handle_accept(const boost::shared_ptr<server_session>& connection, const boost::system::error_code& error);

  boost::asio::io_context& io_context_;
  boost::asio::ssl::context context_;
  boost::asio::signal_set signals_;
  boost::asio::ip::tcp::acceptor acceptor_;
  connection_list connections_;
  HINSTANCE module_handle_holder_ = nullptr;
  opened_device_slot session_with_opened_device_{nullptr};
  bool stopped_ = false;
  bool use_tls_ = false;
};

}  // namespace websocket::applications::vtpadserver
