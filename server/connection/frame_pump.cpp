#include "connection/frame_pump.hpp"

#include <algorithm>

#include "wire/frame_parser.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr std::size_t max_control_payload = 125;
// Sent with 1009 when the incomplete messages of all connections leave no room for this one.
constexpr std::string_view server_busy_reason = "no room for the message while others are incomplete";
// Sent with 1008 when this incomplete message came too slowly and gave way to one that waited for room.
constexpr std::string_view gave_way_reason = "message too slow while others wait for room";

// A payload's memory beyond `kept` goes back to the system once it has been handled, so an
// idle connection does not keep the pages of its largest message.
void reset_message(dataframe& frame, std::size_t kept) {
  reset_dataframe(frame);
  if (frame.payload.capacity() > kept) std::vector<uint8_t>().swap(frame.payload);
}

// Codes a peer may put into a close frame: the ones RFC 6455 and the IANA registry assign
// for use on the wire, and the ranges left to libraries and applications. 1005, 1006 and
// 1015 only report what happened locally and never travel.
bool may_be_sent(uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  if (code < 1000 || code > 1014) return false;
  return code != 1004 && code != 1005 && code != 1006;
}

// The status that answers a peer's close frame: none for an empty one, its own code when
// that may be sent, else a protocol error (a lone byte is no code at all).
std::optional<uint16_t> answer_to_close(const std::vector<uint8_t>& payload) {
  if (payload.empty()) return std::nullopt;
  const auto protocol_error = static_cast<uint16_t>(close_status::protocol_error);
  if (payload.size() < 2) return protocol_error;
  const auto code = static_cast<uint16_t>(payload[0] << 8 | payload[1]);
  return may_be_sent(code) ? code : protocol_error;
}

}  // namespace

bool frame_pump::feed(const uint8_t* data, std::size_t size, handler& target) {
  feed_some(data, size, target);
  return !closing_;
}

std::size_t frame_pump::feed_some(const uint8_t* data, std::size_t size, handler& target, std::size_t max_frames) {
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  std::size_t frames = 0;
  const bool was_in_message = in_message();
  if (!closing_ && share_.gave_way()) {
    give_way(target);
    return 0;
  }
  while (p != end && !closing_ && frames < max_frames) {
    if (skip_ > 0) {
      const auto step = static_cast<std::size_t>(std::min<uint64_t>(skip_, static_cast<uint64_t>(end - p)));
      p += step;
      skip_ -= step;
      continue;
    }
    const parse_outcome outcome = parse_dataframe(read_frame_, frame_state_, p, end);
    p += outcome.consumed;
    frame_bytes_ += outcome.consumed;
    if (!count_buffered()) {
      if (share_.gave_way())
        give_way(target);
      else
        close(target, static_cast<uint16_t>(close_status::message_too_big), server_busy_reason);
      break;
    }
    const bool length_known = !boost::indeterminate(outcome.result) || payload_length_known(frame_state_);
    if (length_known && exceeds_limit()) {
      close(target, static_cast<uint16_t>(close_status::message_too_big));
      break;
    }
    if (boost::indeterminate(outcome.result)) break;
    if (!outcome.result) {
      close(target, static_cast<uint16_t>(close_status::protocol_error));
      break;
    }
    skip_ = wire_length(read_frame_) - frame_bytes_;
    ++frames;
    try {
      handle_frame(target);
    } catch (...) {
      next_frame();
      count_buffered();
      throw;
    }
    next_frame();
    count_buffered();
  }
  const auto consumed = static_cast<std::size_t>(p - data);
  note_pace(was_in_message, consumed);
  return consumed;
}

bool frame_pump::count_buffered() {
  // What the buffers have allocated, not what they hold: that is the memory they take.
  const std::size_t held = read_frame_.payload.capacity() + entire_read_frame_.payload.capacity();
  if (held == held_) return true;
  if (!share_.hold(held)) return false;
  held_ = held;
  return true;
}

void frame_pump::note_pace(bool was_in_message, std::size_t consumed) {
  if (closing_ || !in_message()) return;
  const auto now = input_budget::clock::now();
  if (!was_in_message) share_.message_began(now);
  share_.advanced(consumed, now);
}

void frame_pump::give_way(handler& target) {
  if (closing_) return;
  close(target, static_cast<uint16_t>(close_status::policy_violation), gave_way_reason);
}

bool frame_pump::exceeds_limit() const {
  uint64_t size = declared_payload_length(read_frame_);
  if (read_frame_.type == dataframe::continuation_frame && message_ == fragmented::text)
    size += entire_read_frame_.payload.size();
  return size > max_message_size;
}

void frame_pump::next_frame() {
  reset_message(read_frame_, kept_capacity());
  frame_state_ = 0;
  frame_bytes_ = 0;
}

void frame_pump::handle_frame(handler& target) {
  switch (read_frame_.type) {
    case dataframe::text_frame: handle_text(target); break;
    case dataframe::continuation_frame: handle_continuation(target); break;
    case dataframe::binary_frame:
      // Binary messages are not part of the protocol: stepped over, fragments included.
      if (message_ != fragmented::none)
        close(target, static_cast<uint16_t>(close_status::protocol_error));
      else if (!read_frame_.fin)
        message_ = fragmented::binary;
      break;
    case dataframe::connection_close:
    case dataframe::ping:
    case dataframe::pong: handle_control(target); break;
    default: close(target, static_cast<uint16_t>(close_status::protocol_error)); break;
  }
}

void frame_pump::handle_text(handler& target) {
  // A new message may not begin while a fragmented one is incomplete.
  if (message_ != fragmented::none) {
    close(target, static_cast<uint16_t>(close_status::protocol_error));
    return;
  }
  if (read_frame_.fin) {
    deliver(read_frame_, target);
    return;
  }
  message_ = fragmented::text;
  entire_read_frame_.payload.insert(entire_read_frame_.payload.end(), read_frame_.payload.begin(),
                                    read_frame_.payload.end());
}

void frame_pump::handle_continuation(handler& target) {
  if (message_ == fragmented::binary) {
    if (read_frame_.fin) message_ = fragmented::none;
    return;
  }
  // A continuation without a first fragment is taken as the start of a text message.
  entire_read_frame_.payload.insert(entire_read_frame_.payload.end(), read_frame_.payload.begin(),
                                    read_frame_.payload.end());
  if (!read_frame_.fin) {
    message_ = fragmented::text;
    return;
  }
  message_ = fragmented::none;
  entire_read_frame_.fin = 1;
  entire_read_frame_.type = dataframe::text_frame;
  deliver(entire_read_frame_, target);
}

void frame_pump::handle_control(handler& target) {
  // Control frames are never fragmented and carry at most 125 bytes.
  if (!read_frame_.fin || read_frame_.payload.size() > max_control_payload) {
    close(target, static_cast<uint16_t>(close_status::protocol_error));
    return;
  }
  if (read_frame_.type == dataframe::ping) target.on_ping(read_frame_.payload);
  if (read_frame_.type == dataframe::connection_close) close(target, answer_to_close(read_frame_.payload));
}

void frame_pump::deliver(dataframe& message, handler& target) {
  struct reset_after {
    dataframe& frame;
    std::size_t kept;
    ~reset_after() { reset_message(frame, kept); }
  } guard{message, kept_capacity()};
  target.on_message(message);
}

void frame_pump::close(handler& target, std::optional<uint16_t> status, std::string_view reason) {
  abandon();
  target.on_close(status, reason);
}

void frame_pump::abandon() {
  closing_ = true;
  reset_message(read_frame_, kept_capacity());
  reset_message(entire_read_frame_, kept_capacity());
  count_buffered();
}

}  // namespace websocket::applications::vtpadserver
