#include "connection/server_session.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/thread/lock_guard.hpp>

#include "connection/socket_traffic.hpp"
#include "connection/write_budget.hpp"
#include "wire/close_payload.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"
#include "wire/frame_header.hpp"
#include "wire/handshake.hpp"
#include "wire/upgrade_parser.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// How long a connection that has sent its close frame waits for the peer to hang up.
constexpr std::chrono::seconds close_linger{2};
constexpr std::string_view message_too_slow_reason = "message not completed in time";

void trace_failure(const wchar_t* what, const boost::system::error_code& error, const tstring& label) {
  if (!utilities::tracing()) return;  // the error's message is a text of its own
  utilities::trace(what, L"error message: ", error.message(), L", error value: ", error.value(),
                   L", error category name: ", error.category().name(), label);
}

// The peer went away: nothing worth a warning.
bool is_end_of_stream(const boost::system::error_code& error) {
  return error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated ||
         error == boost::asio::error::connection_reset || error == boost::asio::error::operation_aborted;
}

// Drops the first `bytes` of a buffer list, as a partial write has sent them.
void drop_front(std::vector<boost::asio::const_buffer>& buffers, std::size_t bytes) {
  auto first = buffers.begin();
  while (first != buffers.end() && bytes >= first->size()) {
    bytes -= first->size();
    ++first;
  }
  buffers.erase(buffers.begin(), first);
  if (!buffers.empty()) buffers.front() += bytes;
}

}  // namespace

server_session::server_session(boost::asio::ssl::context& context, opened_device_slot* session_with_opened_device,
                               boost::asio::io_context& io_context, const bool* use_tls,
                               connection_list* connections, HINSTANCE* module_handle_holder)
    : session(this, module_handle_holder, session_with_opened_device),
      strand_(io_context.get_executor()),
      // A TLS stream holds buffers of some 34 KiB: only connections that use it have one.
      tls_stream_(*use_tls ? std::make_optional<tls_stream>(io_context, context) : std::nullopt),
      plain_socket_(io_context),
      use_tls_(use_tls),
      read_buffer_(smallest_read),
      connections_(connections),
      deadline_(io_context),
      message_watch_{boost::asio::steady_timer(io_context)},
      write_watch_{boost::asio::steady_timer(io_context)} {}

server_session::~server_session() {
  if (queue_) queue_->shut();
  // The pad goes before the sockets and buffers that its events write through.
  try {
    destroy_pads(-1);
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in server_session::~server_session, what: ", e.what(), trace_label_);
  }
}

boost::asio::ip::tcp::socket& server_session::accept_socket() {
  return tls_stream_ ? tls_stream_->next_layer() : plain_socket_;
}

boost::shared_ptr<server_session> server_session::self() {
  return boost::static_pointer_cast<server_session>(shared_from_this());
}

void server_session::start() {
  // The budget may make this queue give way on any thread that writes to another client.
  queue_.emplace(write_budget::process(), write_queue::default_limit, [weak = weak_from_this()] {
    auto alive = boost::static_pointer_cast<server_session>(weak.lock());
    if (!alive) return;
    boost::asio::post(alive->strand_, [alive] {
      if (alive->closed_) return;
      utilities::trace(L"WARNING: the server's write budget is used up and this client, which takes none of its "
                       L"messages, holds the most: closing",
                       alive->trace_label_);
      alive->close();
    });
  });
  queue_->watch_socket(accept_socket().native_handle());
  // Another connection's message that waits for room may make this one's slow message give way.
  pump_.when_giving_way([weak = weak_from_this()] {
    auto alive = boost::static_pointer_cast<server_session>(weak.lock());
    if (!alive) return;
    boost::asio::post(alive->strand_, [alive] {
      if (alive->closed_ || alive->closing()) return;
      utilities::trace(L"WARNING: this client's message came too slowly while another waited for room: closing",
                       alive->trace_label_);
      alive->pump_.give_way(*alive);
    });
  });
  // Responses and pen events are small and should leave at once.
  boost::system::error_code ignored;
  accept_socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  // A client that opens connections and never upgrades them would keep them forever.
  close_after(upgrade_time_limit);
  if (!*use_tls_) {
    plain_socket_.non_blocking(true, ignored);  // writes that cannot go at once wait in the reactor
    connection_state_ = 1;
    start_read();
    return;
  }
  tls_stream_->async_handshake(
      boost::asio::ssl::stream_base::server,
      boost::asio::bind_executor(strand_, [self = self()](const boost::system::error_code& error) {
        self->handle_handshake(error);
      }));
}

void server_session::handle_handshake(const boost::system::error_code& error) {
  if (closed_) return;
  if (error) {
    trace_failure(L"WARNING: Handshaking error, ", error, trace_label_);
    close();
    return;
  }
  connection_state_ = 1;
  start_read();
}

void server_session::start_read() {
  shrink_read_buffer_when_idle();
  with_stream([this](auto& stream) {
    stream.async_read_some(
        boost::asio::buffer(read_buffer_),
        boost::asio::bind_executor(strand_, [self = self()](const boost::system::error_code& error, std::size_t n) {
          self->handle_read(error, n);
        }));
  });
}

void server_session::handle_read(const boost::system::error_code& error, std::size_t bytes_transferred) {
  if (closed_) return;
  if (error) {
    if (is_end_of_stream(error))
      close();
    else
      close_on_error(L"WARNING: Asynchron reading error, ", error);
    return;
  }
  if (connection_state_ == 1) {
    handle_upgrade_bytes(bytes_transferred);
  } else if (connection_state_ == 4) {
    last_read_ = std::chrono::steady_clock::now();
    input_begin_ = 0;
    input_end_ = bytes_transferred;
    pump_input();
  }
}

void server_session::pump_input() {
  if (closed_) return;
  // Bytes after a close are read and dropped, so a peer that goes away is noticed. Once the
  // close frame is queued no request is carried out: its reply could not be sent.
  if (!closing()) {
    const std::size_t turn = std::min(input_end_ - input_begin_, bytes_per_turn);
    input_begin_ += pump_.feed_some(read_buffer_.data() + input_begin_, turn, *this, frames_per_turn);
    if (closed_) return;
    if (input_begin_ != input_end_ && !pump_.closing()) {
      // More frames wait in this read: the other connections' handlers go first.
      boost::asio::post(strand_, [self = self()] { self->pump_input(); });
      return;
    }
    watch_message_time();
  }
  adapt_read_buffer(input_end_);
  start_read();
}

void server_session::look_at(progress_watch& watch, std::chrono::steady_clock::time_point when,
                             void (server_session::*look)(const boost::system::error_code&)) {
  // A wait outstanding looks at whatever is under way when it ends.
  if (watch.armed) return;
  watch.armed = true;
  watch.timer.expires_at(when);
  watch.timer.async_wait(boost::asio::bind_executor(
      strand_, [self = self(), look](const boost::system::error_code& error) { ((*self).*look)(error); }));
}

void server_session::watch_message_time() {
  if (pump_.in_message())
    look_at(message_watch_, last_read_ + message_time_limit, &server_session::handle_message_time);
}

std::chrono::steady_clock::time_point server_session::last_arrival() {
  const std::optional<socket_traffic> traffic = traffic_of(accept_socket().native_handle());
  if (!traffic) return last_read_;
  return std::max(last_read_, std::chrono::steady_clock::now() - traffic->since_last_arrival);
}

void server_session::handle_message_time(const boost::system::error_code& error) {
  message_watch_.armed = false;
  if (error == boost::asio::error::operation_aborted || closed_ || closing() || !pump_.in_message()) return;
  const auto now = std::chrono::steady_clock::now();
  const auto limit_ends = last_arrival() + message_time_limit;
  if (now < limit_ends) {
    look_at(message_watch_, limit_ends, &server_session::handle_message_time);
    return;
  }
  boost::system::error_code ignored;
  if (input_begin_ != input_end_ || accept_socket().available(ignored) > 0) {
    // Bytes have arrived and the server is behind with them: no silence of the client's.
    look_at(message_watch_, now + message_time_limit, &server_session::handle_message_time);
    return;
  }
  utilities::trace(L"WARNING: no byte of a message came in time: closing with 1008", trace_label_);
  pump_.abandon();
  on_close(static_cast<uint16_t>(close_status::policy_violation), message_too_slow_reason);
}

bool server_session::closing() { return queue_->closing(); }

void server_session::adapt_read_buffer(std::size_t bytes_read) {
  const std::size_t size = read_buffer_.size();
  if (bytes_read == size && size < largest_read)
    read_buffer(size * 2).swap(read_buffer_);
  else if (size > smallest_read && bytes_read < size / 4)
    read_buffer(smallest_read).swap(read_buffer_);
}

void server_session::shrink_read_buffer_when_idle() {
  if (read_buffer_.size() <= smallest_read) return;
  boost::system::error_code error;
  const std::size_t waiting = accept_socket().available(error);
  if (!error && waiting == 0) read_buffer(smallest_read).swap(read_buffer_);
}

void server_session::handle_upgrade_bytes(std::size_t bytes_transferred) {
  const char* data = reinterpret_cast<const char*>(read_buffer_.data());
  const parse_outcome outcome = parse_request(req_, request_parser_state_, data, data + bytes_transferred);
  request_bytes_ += outcome.consumed;
  if (boost::indeterminate(outcome.result)) {
    if (request_bytes_ <= max_upgrade_request_size) {
      start_read();
      return;
    }
    reply_ = bad_request_reply();
  } else if (outcome.result) {
    reply_ = make_handshake_reply(req_);
  } else {
    reply_ = bad_request_reply();
  }
  // Bytes of this read after the request belong to no frame yet: a client waits for the 101.
  connection_state_ = reply_.status == 101 ? 3 : 2;
  write_reply();
}

void server_session::write_reply() {
  with_stream([this](auto& stream) {
    boost::asio::async_write(
        stream, serialize_http_reply(reply_),
        boost::asio::bind_executor(strand_, [self = self()](const boost::system::error_code& error, std::size_t) {
          self->handle_write(error);
        }));
  });
}

void server_session::handle_write(const boost::system::error_code& error) {
  if (closed_) return;
  if (error) {
    if (is_end_of_stream(error))
      close();
    else
      close_on_error(L"WARNING: Asynchron writing error, ", error);
    return;
  }
  if (connection_state_ != 3) {  // the 400 reply is out
    close();
    return;
  }
  connection_state_ = 4;
  boost::system::error_code ignored;
  deadline_.cancel(ignored);
  req_ = http_request();
  reply_ = http_reply();
  start_read();
}

void server_session::on_message(const dataframe& message) { send_read_frame_to_pad(message); }

void server_session::send_read_frame_to_pad(const dataframe& frame) {
  try {
    from_client(frame);
  } catch (const std::exception& e) {
    // Only this message is lost; the client stays connected.
    utilities::trace(L"EXCEPTION: in server_session::send_read_frame_to_pad, what: ", e.what(), trace_label_);
  }
}

void server_session::on_ping(const std::vector<uint8_t>& payload) {
  after_push(queue_->push(1, dataframe::pong, payload.data(), payload.size()));
}

void server_session::on_close(std::optional<uint16_t> status, std::string_view reason) {
  // The close frame is the last one the client gets; the connection ends once it is out.
  after_push(queue_->push_close(close_payload(status, reason)));
}

void server_session::to_client(const dataframe& frame, boost::system::error_code& error) {
  const write_queue::push_result pushed = queue_->push(frame.fin, frame.type, frame.payload.data(), frame.payload.size());
  error = pushed.error;
  after_push(pushed);
}

void server_session::after_push(const write_queue::push_result& pushed) {
  // What is queued still goes out, then the close frame; a client that stops taking it is
  // closed by the time limit on its writes.
  if (pushed.overflowed)
    utilities::trace(L"WARNING: the client does not read its messages: closing with 1008 once what is queued is out",
                     trace_label_);
  if (pushed.start_writer) post_write();
}

void server_session::post_write() {
  // Pad-event threads get here too: the write itself runs on the strand, never beside a read
  // of the TLS stream, and the queued handler keeps the connection alive until it has run.
  // The last owner may already be letting go (the destructor then waits in destroy_pads).
  auto alive = boost::static_pointer_cast<server_session>(weak_from_this().lock());
  if (!alive) return;
  // On the I/O thread (a response) the write starts at once; other threads queue it.
  boost::asio::dispatch(strand_, [self = std::move(alive)] { self->write_pending(); });
}

void server_session::write_pending() {
  for (;;) {
    switch (queue_->take_batch(in_flight_)) {
      case write_queue::next::idle: return;
      case write_queue::next::close: linger_then_close(); return;
      case write_queue::next::write: break;
    }
    for (const auto& chunk : in_flight_) in_flight_buffers_.emplace_back(chunk.data(), chunk.size());
    boost::system::error_code error;
    switch (write_at_once(error)) {
      case immediate_write::sent: finish_in_flight(); continue;
      case immediate_write::failed: handle_frame_write(error, 0); return;
      case immediate_write::left_over: break;
    }
    wait_for_client();
    return;
  }
}

void server_session::wait_for_client() {
  // What the client takes from its socket meanwhile is the progress that the time limit and
  // the budget look at.
  queue_->waiting_for_client();
  look_at(write_watch_, std::chrono::steady_clock::now() + progress_look_interval, &server_session::handle_write_time);
  with_stream([this](auto& stream) {
    stream.async_write_some(
        in_flight_buffers_,
        boost::asio::bind_executor(strand_, [self = self()](const boost::system::error_code& error, std::size_t n) {
          self->handle_frame_write(error, n);
        }));
  });
}

server_session::immediate_write server_session::write_at_once(boost::system::error_code& error) {
  // A reply nearly always fits into the socket's buffer: sent here, it needs no trip through
  // the scheduler to learn that it went. What does not fit goes the asynchronous way.
  if (*use_tls_) return immediate_write::left_over;
  const std::size_t sent = plain_socket_.write_some(in_flight_buffers_, error);
  if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
    error.clear();
    return immediate_write::left_over;
  }
  if (error) return immediate_write::failed;
  drop_front(in_flight_buffers_, sent);
  return in_flight_buffers_.empty() ? immediate_write::sent : immediate_write::left_over;
}

void server_session::finish_in_flight() {
  in_flight_buffers_.clear();
  queue_->written(in_flight_);
}

void server_session::handle_frame_write(const boost::system::error_code& error, std::size_t bytes_written) {
  queue_->client_took_bytes();
  if (!error) {
    drop_front(in_flight_buffers_, bytes_written);
    if (!in_flight_buffers_.empty()) {
      wait_for_client();
      return;
    }
  }
  finish_in_flight();
  if (error) {
    queue_->shut();
    if (!is_end_of_stream(error)) trace_failure(L"WARNING: Asynchron writing error, ", error, trace_label_);
    defer_close();
    return;
  }
  write_pending();
}

void server_session::handle_write_time(const boost::system::error_code& error) {
  write_watch_.armed = false;
  if (error == boost::asio::error::operation_aborted || closed_) return;
  const std::optional<client_progress::seen> seen = queue_->look_at_client();
  if (!seen) return;  // nothing waits for the client; the next write looks again
  const auto now = std::chrono::steady_clock::now();
  const auto limit_ends = seen->last_taken + slow_reader_time_limit;
  if (now < limit_ends) {
    look_at(write_watch_, std::min(limit_ends, now + progress_look_interval), &server_session::handle_write_time);
    return;
  }
  utilities::trace(L"WARNING: the client has taken none of its messages for a while: closing", trace_label_);
  close();
}

void server_session::defer_close() {
  // A write may fail inside a request (a response written at once), and closing releases
  // the pad whose request is still running: the close waits until that request has ended.
  boost::asio::post(strand_, [self = self()] { self->close(); });
}

void server_session::linger_then_close() {
  // Closing at once, with the peer's bytes unread, would reset the connection and could
  // destroy the close frame on its way. Reads go on (and are dropped) until the peer ends.
  boost::system::error_code ignored;
  if (!*use_tls_) plain_socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  close_after(close_linger);
}

void server_session::close_after(std::chrono::steady_clock::duration delay) {
  // Setting the time anew cancels the wait before, which then ends without closing.
  deadline_.expires_after(delay);
  deadline_.async_wait(boost::asio::bind_executor(strand_, [self = self()](const boost::system::error_code& error) {
    if (error != boost::asio::error::operation_aborted) self->close();
  }));
}

void server_session::close_on_error(const wchar_t* what, const boost::system::error_code& error) {
  trace_failure(what, error, trace_label_);
  close();
}

void server_session::close() {
  if (closed_) return;
  closed_ = true;
  if (queue_) {
    queue_->watch_socket(-1);
    queue_->shut();
  }
  pump_.abandon();
  // Another client may open the pad at once, not only when the last handler lets go.
  destroy_pads(-1);
  if (connections_ != nullptr) {
    const auto found = std::find_if(connections_->begin(), connections_->end(),
                                    [this](const auto& connection) { return connection.get() == this; });
    if (found != connections_->end()) connections_->erase(found);
  }
  boost::system::error_code ignored;
  deadline_.cancel(ignored);
  message_watch_.timer.cancel(ignored);
  write_watch_.timer.cancel(ignored);
  if (tls_stream_) tls_stream_->lowest_layer().close(ignored);
  plain_socket_.close(ignored);
}

}  // namespace websocket::applications::vtpadserver
