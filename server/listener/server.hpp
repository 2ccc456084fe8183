// The listener of VTPadServer: TLS context, signal set, acceptor and the live connections,
// with the two values every session of the process shares (module handle and pad slot).
#pragma once

#include <chrono>
#include <cstddef>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/core/noncopyable.hpp>

#include "connection/server_session.hpp"
#include "protocol/tstring.hpp"
#include "utilities/module_file.hpp"

namespace websocket::applications::vtpadserver {

class server : private boost::noncopyable {
 public:
  // Connections open at the same time; one more is closed as soon as it is accepted. The
  // environment variable VTPAD_MAX_CONNECTIONS sets another number; fewer are kept when the
  // descriptors the process may open would not suffice.
  static constexpr std::size_t default_max_connections = 2000;
  // After an accept fails (descriptors or memory used up, for example) the listener waits
  // this long before it accepts again, rather than failing again at once.
  static constexpr std::chrono::milliseconds accept_retry_delay{100};
  // How often the listener looks whether connections have gone, to give their memory back.
  static constexpr std::chrono::seconds memory_check_interval{1};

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
  void accept_later();
  void start_connection(const boost::shared_ptr<server_session>& connection);
  void check_memory_later();
  void handle_accept(const boost::shared_ptr<server_session>& connection, const boost::system::error_code& error);

  boost::asio::io_context& io_context_;
  boost::asio::ssl::context context_;
  boost::asio::signal_set signals_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer accept_retry_;
  boost::asio::steady_timer memory_check_;
  std::size_t connections_at_last_check_ = 0;
  connection_list connections_;
  std::size_t max_connections_;
  HINSTANCE module_handle_holder_ = nullptr;
  opened_device_slot session_with_opened_device_{nullptr};
  bool stopped_ = false;
  bool use_tls_ = false;
};

}  // namespace websocket::applications::vtpadserver
