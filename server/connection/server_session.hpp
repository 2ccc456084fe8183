// One client connection of VTPadServer: the HTTP upgrade, then WebSocket frames. It is the
// client's protocol `session` and, at the same time, the `server_interface` that session
// writes through.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/shared_ptr.hpp>

#include "connection/frame_pump.hpp"
#include "connection/page_allocator.hpp"
#include "protocol/server_interface.hpp"
#include "session/session.hpp"
#include "wire/frame_header.hpp"
#include "wire/http_message.hpp"

namespace websocket::applications::vtpadserver {

class server_session;
// The listener's connections; a connection leaves the list when it closes. Completion
// handlers and queued writes hold the connection too, so it lives until they are done.
using connection_list = std::vector<boost::shared_ptr<server_session>>;

class server_session : public session, public server_interface, private frame_pump::handler {
 public:
  // The read buffer starts small, so an idle connection costs little, and doubles while
  // reads fill it, up to the largest size; a read that fills little of a large one shrinks it.
  static constexpr std::size_t smallest_read = 4u << 10;
  static constexpr std::size_t largest_read = 1u << 20;
  // An upgrade request that has not ended within this many bytes is answered 400.
  static constexpr std::size_t max_upgrade_request_size = 64u << 10;
  // A connection that has not completed its TLS handshake and upgrade by then is closed.
  static constexpr std::chrono::seconds upgrade_time_limit{10};
  // Frames waiting for a slow client beyond this (or beyond the process's write budget)
  // close the connection with 1008, since a frame may not be lost while it lives on.
  static constexpr std::size_t max_pending_write_size = 64u << 20;
  // How long such a client has to take what was queued before it, and the close frame.
  static constexpr std::chrono::seconds slow_reader_time_limit{10};

  server_session(boost::asio::ssl::context& context, opened_device_slot* session_with_opened_device,
                 boost::asio::io_context& io_context, const bool* use_tls, connection_list* connections,
                 HINSTANCE* module_handle_holder);
  ~server_session() override;

  // The socket the listener accepts into.
  boost::asio::ip::tcp::socket& accept_socket();
  // After a successful accept: the TLS handshake, or the first read.
  void start();
  // Ends the connection: no more sends, the pad released, the socket closed, out of the list.
  // Runs on the I/O thread.
  void close();

  // Queues one frame for the client; never waits for the network. Safe on any thread.
  // An error when the connection is closing (end of file) or the client is too far behind.
  void to_client(const dataframe& frame, boost::system::error_code& error) override;

 private:
  void start_read();
  void handle_handshake(const boost::system::error_code& error);
  void handle_read(const boost::system::error_code& error, std::size_t bytes_transferred);
  void handle_upgrade_bytes(std::size_t bytes_transferred);
  void write_reply();
  void handle_write(const boost::system::error_code& error);

  // frame_pump::handler
  void on_message(const dataframe& message) override;
  void on_ping(const std::vector<uint8_t>& payload) override;
  void on_close(std::optional<uint16_t> status) override;
  void send_read_frame_to_pad(const dataframe& frame);

  // The write queue: frames wait in pending_ and go out together from in_flight_.
  bool queue_frame(uint8_t fin, int32_t type, const uint8_t* payload, std::size_t size,
                   boost::system::error_code& error);
  // Adds one frame to pending_ and counts it as queued; the caller holds mutex_ and has taken
  // its bytes from the write budget.
  void append_locked(const frame_header_bytes& header, const uint8_t* payload, std::size_t size);
  void post_write();
  void write_pending();
  // Sends what is in flight on the plain socket without waiting; what is left over (all of
  // it on TLS) goes to the asynchronous write.
  enum class immediate_write { sent, left_over, failed };
  immediate_write write_at_once(boost::system::error_code& error);
  void handle_frame_write(const boost::system::error_code& error);
  // What was in flight has been written (or has failed): its buffer and budget go back.
  void finish_in_flight();

  // After the close frame: the peer gets a moment to read it and end the connection itself.
  void linger_then_close();
  // The queue is full: its frames and a close frame still go out, but only for a while.
  void handle_queue_overflow();
  // Closes the connection once `delay` has passed, unless the deadline is set anew or cancelled.
  void close_after(std::chrono::steady_clock::duration delay);
  void defer_close();
  void adapt_read_buffer(std::size_t bytes_read);
  // True once the close frame is queued, by either side.
  bool closing();
  // Bytes that have left the queue go back to the budgets. Under mutex_.
  void give_back_locked(std::size_t bytes);
  void close_on_error(const wchar_t* what, const boost::system::error_code& error);
  boost::shared_ptr<server_session> self();

  template <typename Operation>
  void with_stream(Operation operation) {
    if (tls_stream_)
      operation(*tls_stream_);
    else
      operation(plain_socket_);
  }

  int connection_state_ = 0;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  using tls_stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
  std::optional<tls_stream> tls_stream_;
  boost::asio::ip::tcp::socket plain_socket_;
  const bool* use_tls_;
  using read_buffer = std::vector<uint8_t, page_allocator<uint8_t>>;
  read_buffer read_buffer_;
  frame_pump pump_;
  http_request req_;
  unsigned request_parser_state_ = 0;
  std::size_t request_bytes_ = 0;
  http_reply reply_;
  connection_list* connections_;
  // The one deadline a connection has at a time: upgrade, slow reader, or linger after close.
  boost::asio::steady_timer deadline_;
  bool closed_ = false;

  // Guarded by the session's mutex_: any thread may queue a frame.
  std::vector<uint8_t> pending_;
  bool writable_ = true;
  bool write_in_progress_ = false;
  bool close_after_write_ = false;
  // Bytes of pending_ and in_flight_ counted in this connection's and the process's budgets.
  std::size_t queued_ = 0;
  // Only touched on the strand.
  std::vector<uint8_t> in_flight_;
  std::size_t in_flight_queued_ = 0;
};

}  // namespace websocket::applications::vtpadserver
