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

#include "connection/write_budget.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"
#include "wire/frame_header.hpp"
#include "wire/handshake.hpp"
#include "wire/upgrade_parser.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// Write buffers above this go back to the system once written.
constexpr std::size_t kept_write_buffer = 64u << 10;
// How long a connection that has sent its close frame waits for the peer to hang up.
constexpr std::chrono::seconds close_linger{2};
// Sent with a policy violation when the client does not take its frames.
constexpr std::string_view too_far_behind_reason = "client does not read its messages";

// A close frame's payload: the status code in network byte order, then the reason; none
// without a code.
std::vector<uint8_t> close_payload(std::optional<uint16_t> status, std::string_view reason = {}) {
  std::vector<uint8_t> payload;
  if (!status) return payload;
  payload.resize(2 + reason.size());
  payload[0] = static_cast<uint8_t>(*status >> 8);
  payload[1] = static_cast<uint8_t>(*status);
  std::copy(reason.begin(), reason.end(), payload.begin() + 2);
  return payload;
}

tstring describe(const boost::system::error_code& error) {
  return L"error message: " + utilities::from_utf8(error.message()) + L", error value: " +
         std::to_wstring(error.value()) + L", error category name: " + utilities::from_utf8(error.category().name());
}

// The peer went away: nothing worth a warning.
bool is_end_of_stream(const boost::system::error_code& error) {
  return error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated ||
         error == boost::asio::error::connection_reset || error == boost::asio::error::operation_aborted;
}

void release_if_large(std::vector<uint8_t>& buffer) {
  buffer.clear();
  if (buffer.capacity() > kept_write_buffer) std::vector<uint8_t>().swap(buffer);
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
      deadline_(io_context) {}

server_session::~server_session() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    writable_ = false;
    give_back_locked(queued_);
  }
  // The pad goes before the sockets and buffers that its events write through.
  try {
    destroy_pads(-1);
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in server_session::~server_session, what: " + utilities::from_utf8(e.what()) +
                     trace_label_);
  }
}

boost::asio::ip::tcp::socket& server_session::accept_socket() {
  return tls_stream_ ? tls_stream_->next_layer() : plain_socket_;
}

boost::shared_ptr<server_session> server_session::self() {
  return boost::static_pointer_cast<server_session>(shared_from_this());
}

void server_session::start() {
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
    utilities::trace(L"WARNING: Handshaking error, " + describe(error) + trace_label_);
    close();
    return;
  }
  connection_state_ = 1;
  start_read();
}

void server_session::start_read() {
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
    // Bytes after a close are read and dropped, so a peer that goes away is noticed. Once the
    // close frame is queued no request is carried out: its reply could not be sent.
    if (!closing()) pump_.feed(read_buffer_.data(), bytes_transferred, *this);
    adapt_read_buffer(bytes_transferred);
    if (!closed_) start_read();
  }
}

bool server_session::closing() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return close_after_write_;
}

void server_session::adapt_read_buffer(std::size_t bytes_read) {
  const std::size_t size = read_buffer_.size();
  if (bytes_read == size && size < largest_read)
    read_buffer(size * 2).swap(read_buffer_);
  else if (size > smallest_read && bytes_read < size / 4)
    read_buffer(smallest_read).swap(read_buffer_);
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
    utilities::trace(L"EXCEPTION: in server_session::send_read_frame_to_pad, what: " +
                     utilities::from_utf8(e.what()) + trace_label_);
  }
}

void server_session::on_ping(const std::vector<uint8_t>& payload) {
  boost::system::error_code ignored;
  if (queue_frame(1, dataframe::pong, payload.data(), payload.size(), ignored)) post_write();
}

void server_session::on_close(std::optional<uint16_t> status) {
  const std::vector<uint8_t> payload = close_payload(status);
  boost::system::error_code ignored;
  const bool start = queue_frame(1, dataframe::connection_close, payload.data(), payload.size(), ignored);
  {
    // The close frame is the last one the client gets; the connection ends once it is out.
    boost::lock_guard<boost::mutex> lock(mutex_);
    writable_ = false;
    close_after_write_ = true;
  }
  if (start) post_write();
}

void server_session::to_client(const dataframe& frame, boost::system::error_code& error) {
  error.clear();
  if (queue_frame(frame.fin, frame.type, frame.payload.data(), frame.payload.size(), error)) post_write();
}

bool server_session::queue_frame(uint8_t fin, int32_t type, const uint8_t* payload, std::size_t size,
                                 boost::system::error_code& error) {
  const frame_header_bytes header = encode_frame_header(fin, type, size);
  const std::size_t bytes = header.size + size;
  bool overflow = false;
  bool start = false;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (!writable_) {
      error = boost::asio::error::eof;
      return false;
    }
    if (queued_ + bytes <= max_pending_write_size && write_budget::take(bytes)) {
      append_locked(header, payload, size);
    } else {
      // Dropping this frame and going on would hand the client a stream with a hole in it.
      // What is queued still goes out, then a close frame that tells why.
      error = boost::asio::error::no_buffer_space;
      overflow = true;
      const std::vector<uint8_t> reason =
          close_payload(static_cast<uint16_t>(close_status::policy_violation), too_far_behind_reason);
      const frame_header_bytes close_header = encode_frame_header(1, dataframe::connection_close, reason.size());
      write_budget::take_anyway(close_header.size + reason.size());
      append_locked(close_header, reason.data(), reason.size());
      writable_ = false;
      close_after_write_ = true;
    }
    if (!write_in_progress_) start = write_in_progress_ = true;
  }
  if (overflow) {
    auto alive = boost::static_pointer_cast<server_session>(weak_from_this().lock());
    if (alive) boost::asio::post(strand_, [self = std::move(alive)] { self->handle_queue_overflow(); });
  }
  return start;
}

void server_session::append_locked(const frame_header_bytes& header, const uint8_t* payload, std::size_t size) {
  queued_ += header.size + size;
  pending_.insert(pending_.end(), header.bytes.begin(), header.bytes.begin() + static_cast<std::ptrdiff_t>(header.size));
  pending_.insert(pending_.end(), payload, payload + size);
}

void server_session::handle_queue_overflow() {
  if (closed_) return;
  utilities::trace(L"WARNING: the client does not read its messages: closing with 1008 once what is queued is out" +
                   trace_label_);
  close_after(slow_reader_time_limit);
}

void server_session::give_back_locked(std::size_t bytes) {
  queued_ -= bytes;
  write_budget::give_back(bytes);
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
    bool close_now = false;
    {
      boost::lock_guard<boost::mutex> lock(mutex_);
      if (pending_.empty() || closed_) {
        write_in_progress_ = false;
        close_now = close_after_write_;
      } else {
        in_flight_.swap(pending_);
        in_flight_queued_ = in_flight_.size();
      }
    }
    if (in_flight_.empty()) {
      if (close_now) linger_then_close();
      return;
    }
    boost::system::error_code error;
    switch (write_at_once(error)) {
      case immediate_write::sent: finish_in_flight(); continue;
      case immediate_write::failed: handle_frame_write(error); return;
      case immediate_write::left_over: break;
    }
    with_stream([this](auto& stream) {
      boost::asio::async_write(
          stream, boost::asio::buffer(in_flight_),
          boost::asio::bind_executor(strand_, [self = self()](const boost::system::error_code& error, std::size_t) {
            self->handle_frame_write(error);
          }));
    });
    return;
  }
}

server_session::immediate_write server_session::write_at_once(boost::system::error_code& error) {
  // A reply nearly always fits into the socket's buffer: sent here, it needs no trip through
  // the scheduler to learn that it went. What does not fit goes the asynchronous way.
  if (*use_tls_) return immediate_write::left_over;
  const std::size_t sent = plain_socket_.write_some(boost::asio::buffer(in_flight_), error);
  if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
    error.clear();
    return immediate_write::left_over;
  }
  if (error) return immediate_write::failed;
  if (sent == in_flight_.size()) return immediate_write::sent;
  in_flight_.erase(in_flight_.begin(), in_flight_.begin() + static_cast<std::ptrdiff_t>(sent));
  return immediate_write::left_over;
}

void server_session::finish_in_flight() {
  release_if_large(in_flight_);
  boost::lock_guard<boost::mutex> lock(mutex_);
  give_back_locked(in_flight_queued_);
  in_flight_queued_ = 0;
}

void server_session::handle_frame_write(const boost::system::error_code& error) {
  finish_in_flight();
  if (error) {
    {
      boost::lock_guard<boost::mutex> lock(mutex_);
      writable_ = false;
      write_in_progress_ = false;
    }
    if (!is_end_of_stream(error))
      utilities::trace(L"WARNING: Asynchron writing error, " + describe(error) + trace_label_);
    defer_close();
    return;
  }
  write_pending();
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
  utilities::trace(what + describe(error) + trace_label_);
  close();
}

void server_session::close() {
  if (closed_) return;
  closed_ = true;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    writable_ = false;
    give_back_locked(pending_.size());
    std::vector<uint8_t>().swap(pending_);
  }
  // Another client may open the pad at once, not only when the last handler lets go.
  destroy_pads(-1);
  if (connections_ != nullptr) {
    const auto found = std::find_if(connections_->begin(), connections_->end(),
                                    [this](const auto& connection) { return connection.get() == this; });
    if (found != connections_->end()) connections_->erase(found);
  }
  boost::system::error_code ignored;
  deadline_.cancel(ignored);
  if (tls_stream_) tls_stream_->lowest_layer().close(ignored);
  plain_socket_.close(ignored);
}

}  // namespace websocket::applications::vtpadserver
