// Turns the bytes that an open connection receives into complete text messages and
// the control traffic of RFC 6455: pings to answer, a close to answer or to send.
// Free of I/O, so the connection, the tests and the fuzzer drive the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/dataframe.hpp"

namespace websocket::applications::vtpadserver {

// Close status codes of RFC 6455, section 7.4.1.
enum class close_status : uint16_t { protocol_error = 1002, policy_violation = 1008, message_too_big = 1009 };

class frame_pump {
 public:
  // A message (one frame's payload or the joined fragments) may not grow beyond this.
  static constexpr uint64_t max_message_size = 32u << 20;

  class handler {
   public:
    virtual ~handler() = default;
    // One complete text message: a single text frame as parsed, or the joined
    // fragments as a final text frame. The message is reset after the call, also when it throws.
    virtual void on_message(const dataframe& message) = 0;
    // A ping to answer with a pong that carries the same payload.
    virtual void on_ping(const std::vector<uint8_t>& payload) = 0;
    // The connection is to end with a close frame carrying `status` (none: an empty close
    // frame). A peer's close is answered with its own code when that code may be sent, and
    // with 1002 when it may not (RFC 6455, section 7.4). Nothing more is read after this call.
    virtual void on_close(std::optional<uint16_t> status) = 0;
  };

  // Consumes the bytes; a frame may be split over any number of calls.
  // False once the connection is closing: later bytes are ignored.
  bool feed(const uint8_t* data, std::size_t size, handler& target);

 private:
  enum class fragmented { none, text, binary };

  void handle_frame(handler& target);
  void handle_text(handler& target);
  void handle_continuation(handler& target);
  void handle_control(handler& target);
  void deliver(dataframe& message, handler& target);
  void close(handler& target, std::optional<uint16_t> status);
  bool exceeds_limit() const;
  void next_frame();

  // Both grow with the messages and give their memory back after a large one.
  dataframe read_frame_;
  dataframe entire_read_frame_;
  unsigned frame_state_ = 0;
  uint64_t frame_bytes_ = 0;  // bytes of the current frame looked at so far
  uint64_t skip_ = 0;         // masking key of an empty frame, not read by the parser
  fragmented message_ = fragmented::none;
  bool closing_ = false;
};

}  // namespace websocket::applications::vtpadserver
