// One client connection of VTPadServer: the HTTP upgrade, then WebSocket frames. It is the
// client's protocol `session` and, at the same time, the `server_interface` that session
// writes through.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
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
#include "connection/write_queue.hpp"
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
  // A client that takes none of what waits for it for this long is closed: it holds memory
  // and makes no progress. One that takes a little at a time stays as long as it takes.
  static constexpr std::chrono::seconds slow_reader_time_limit{10};
  // How often the server looks at what such a client has taken while its writer waits: a
  // client is closed at most this long after the limit has passed.
  static constexpr std::chrono::milliseconds progress_look_interval{500};
  // A message whose bytes stop arriving for this long before it is complete closes the
  // connection. A steady upload takes as long as it takes.
  static constexpr std::chrono::seconds message_time_limit{10};
  // Frames, and bytes, of one read handled before the other connections get their turn.
  static constexpr std::size_t frames_per_turn = 4;
  static constexpr std::size_t bytes_per_turn = 64u << 10;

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
  // An error when the connection is closing (end of file) or the client is too far behind
  // (no buffer space).
  void to_client(const dataframe& frame, boost::system::error_code& error) override;

 private:
  void start_read();
  void handle_handshake(const boost::system::error_code& error);
  void handle_read(const boost::system::error_code& error, std::size_t bytes_transferred);
  void handle_upgrade_bytes(std::size_t bytes_transferred);
  void write_reply();
  void handle_write(const boost::system::error_code& error);

  // Hands the bytes of the last read to the pump, a few frames per turn.
  void pump_input();
  // A timer that looks now and then at what a connection has done; at most one wait is
  // outstanding, and what the look finds decides whether it waits again.
  struct progress_watch {
    boost::asio::steady_timer timer;
    bool armed = false;
  };
  void look_at(progress_watch& watch, std::chrono::steady_clock::time_point when,
               void (server_session::*look)(const boost::system::error_code&));
  // A message that has begun must not stop arriving for longer than the time limit.
  void watch_message_time();
  // When the last byte came from the client: seen below the TLS layer, so a byte counts
  // whatever record it belongs to.
  std::chrono::steady_clock::time_point last_arrival();
  void handle_message_time(const boost::system::error_code& error);

  // frame_pump::handler
  void on_message(const dataframe& message) override;
  void on_ping(const std::vector<uint8_t>& payload) override;
  void on_close(std::optional<uint16_t> status, std::string_view reason) override;
  void send_read_frame_to_pad(const dataframe& frame);

  // The writer: takes batches from the queue and sends them, one at a time, on the strand.
  void after_push(const write_queue::push_result& pushed);
  void post_write();
  void write_pending();
  // Sends what is in flight on the plain socket without waiting; what is left over (all of
  // it on TLS) waits until the client makes room for it.
  enum class immediate_write { sent, left_over, failed };
  immediate_write write_at_once(boost::system::error_code& error);
  void wait_for_client();
  void handle_frame_write(const boost::system::error_code& error, std::size_t bytes_written);
  // What was in flight has been written (or has failed): its buffers and budget go back.
  void finish_in_flight();
  // A client that takes nothing of what is in flight for the time limit is closed.
  void handle_write_time(const boost::system::error_code& error);

  // After the close frame: the peer gets a moment to read it and end the connection itself.
  void linger_then_close();
  // Closes the connection once `delay` has passed, unless the deadline is set anew or cancelled.
  void close_after(std::chrono::steady_clock::duration delay);
  void defer_close();
  void adapt_read_buffer(std::size_t bytes_read);
  // Before a read: a large buffer goes back while no bytes wait, so idle connections stay small.
  void shrink_read_buffer_when_idle();
  // True once the close frame is queued, by either side.
  bool closing();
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
  // The one deadline a connection has at a time: upgrade, or linger after close.
  boost::asio::steady_timer deadline_;
  bool closed_ = false;

  // The bytes of the last read that the pump has not taken yet, and when they arrived.
  std::size_t input_begin_ = 0;
  std::size_t input_end_ = 0;
  std::chrono::steady_clock::time_point last_read_;
  // Look at a message that has begun and at the write in flight.
  progress_watch message_watch_;
  progress_watch write_watch_;

  // Made at start, when the connection can be reached through its owners. Any thread pushes.
  std::optional<write_queue> queue_;
  // Only touched on the strand.
  write_queue::batch in_flight_;
  std::vector<boost::asio::const_buffer> in_flight_buffers_;
};

}  // namespace websocket::applications::vtpadserver
