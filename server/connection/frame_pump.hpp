// Turns the bytes that an open connection receives into complete text messages and
// the control traffic of RFC 6455: pings to answer, a close to answer or to send.
// Free of I/O, so the connection, the tests and the fuzzer drive the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "connection/input_budget.hpp"
#include "protocol/dataframe.hpp"
#include "wire/close_payload.hpp"

namespace websocket::applications::vtpadserver {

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
    virtual void on_close(std::optional<uint16_t> status, std::string_view reason) = 0;
  };

  // The buffers of incomplete messages count against `budget`; one that does not fit closes
  // the connection with 1009.
  explicit frame_pump(input_budget& budget = input_budget::process()) : share_(budget) {}
  frame_pump(const frame_pump&) = delete;
  frame_pump& operator=(const frame_pump&) = delete;

  // Consumes the bytes; a frame may be split over any number of calls.
  // False once the connection is closing: later bytes are ignored.
  bool feed(const uint8_t* data, std::size_t size, handler& target);
  // Consumes bytes until `max_frames` complete frames have been handled, so that one
  // connection's burst leaves the others their turn. Returns the bytes consumed: all of them
  // unless the frames ran out first (or the connection is closing).
  std::size_t feed_some(const uint8_t* data, std::size_t size, handler& target,
                        std::size_t max_frames = std::numeric_limits<std::size_t>::max());

  bool closing() const { return closing_; }
  // Reads end here: what an incomplete message holds goes back, later bytes are ignored.
  void abandon();
  // Told on the thread of another connection when this one's incomplete message gave way to
  // it, having come too slowly while that one waited for room; `give_way` then closes.
  void when_giving_way(std::function<void()> tell) { share_.when_giving_way(std::move(tell)); }
  // Ends the message that gave way: the connection closes with 1008.
  void give_way(handler& target);
  // True while a message has begun and is not complete yet.
  bool in_message() const { return frame_bytes_ > 0 || skip_ > 0 || message_ != fragmented::none; }
  // Bytes that the buffers of incomplete messages take, as counted in the budget.
  std::size_t buffered_bytes() const { return held_; }

 private:
  enum class fragmented { none, text, binary };

  void handle_frame(handler& target);
  void handle_text(handler& target);
  void handle_continuation(handler& target);
  void handle_control(handler& target);
  void deliver(dataframe& message, handler& target);
  void close(handler& target, std::optional<uint16_t> status, std::string_view reason = {});
  bool exceeds_limit() const;
  void next_frame();
  // What each of the two buffers keeps of its memory between messages: together they stay
  // within the allowance, so an idle connection costs the shared bound nothing.
  std::size_t kept_capacity() const { return share_.allowance() / 2; }
  // Brings the budget in line with the buffers held; false when their growth does not fit.
  bool count_buffered();
  // Notes how far a message got in one call of `feed_some`, for the pace it keeps.
  void note_pace(bool was_in_message, std::size_t consumed);

  // Both grow with the messages and give their memory back after a large one.
  dataframe read_frame_;
  dataframe entire_read_frame_;
  unsigned frame_state_ = 0;
  uint64_t frame_bytes_ = 0;  // bytes of the current frame looked at so far
  uint64_t skip_ = 0;         // masking key of an empty frame, not read by the parser
  fragmented message_ = fragmented::none;
  bool closing_ = false;
  input_budget::share share_;
  std::size_t held_ = 0;
};

}  // namespace websocket::applications::vtpadserver
