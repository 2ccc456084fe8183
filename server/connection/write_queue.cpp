#include "connection/write_queue.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/error.hpp>

#include "connection/write_budget.hpp"
#include "protocol/dataframe.hpp"
#include "wire/close_payload.hpp"
#include "wire/frame_header.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// Small frames share a chunk up to this size; a chunk this small is kept for the next frames.
constexpr std::size_t chunk_size = 64u << 10;
// Sent with a policy violation when the client does not take its frames.
constexpr std::string_view too_far_behind_reason = "client does not read its messages";

std::size_t size_of(const write_queue::batch& frames) {
  std::size_t bytes = 0;
  for (const auto& chunk : frames) bytes += chunk.size();
  return bytes;
}

}  // namespace

write_queue::write_queue(write_budget& budget, std::size_t limit, gave_way_handler on_gave_way)
    : budget_(budget), limit_(limit), on_gave_way_(std::move(on_gave_way)) {
  budget_.join(*this);
}

write_queue::~write_queue() { budget_.leave(*this); }

write_queue::push_result write_queue::push(uint8_t fin, int32_t type, const uint8_t* payload, std::size_t size) {
  const frame_header_bytes header = encode_frame_header(fin, type, size);
  const std::size_t bytes = header.size + size;
  const bool counted = budget_.take(*this, bytes, limit_);
  push_result result;
  bool accepting = false;
  {
    std::lock_guard lock(mutex_);
    accepting = accepting_;
    if (accepting && counted) {
      append_locked(header.bytes.data(), header.size, payload, size);
      result.start_writer = claim_writer_locked();
      return result;
    }
  }
  // Dropping this frame and going on would hand the client a stream with a hole in it: a
  // client too far behind gets what is queued, then a close frame that tells why.
  if (accepting) return overflow();
  if (counted) budget_.give_back(*this, bytes);
  result.error = boost::asio::error::eof;
  return result;
}

write_queue::push_result write_queue::overflow() {
  push_result result =
      push_final(close_payload(close_status::policy_violation, too_far_behind_reason), /*overflowed=*/true);
  result.error = boost::asio::error::no_buffer_space;
  return result;
}

write_queue::push_result write_queue::push_close(const std::vector<uint8_t>& payload) {
  return push_final(payload, /*overflowed=*/false);
}

write_queue::push_result write_queue::push_final(const std::vector<uint8_t>& payload, bool overflowed) {
  const frame_header_bytes header = encode_frame_header(1, dataframe::connection_close, payload.size());
  const std::size_t bytes = header.size + payload.size();
  push_result result;
  budget_.take_anyway(*this, bytes);
  {
    // The close frame goes in and the queue closes in the same step: no frame of another
    // thread can slip in behind it.
    std::lock_guard lock(mutex_);
    if (accepting_) {
      append_close_locked(payload);
      result.start_writer = claim_writer_locked();
      result.overflowed = overflowed;
      return result;
    }
  }
  budget_.give_back(*this, bytes);
  result.error = boost::asio::error::eof;
  return result;
}

void write_queue::append_locked(const uint8_t* header, std::size_t header_size, const uint8_t* payload,
                                std::size_t size) {
  const std::size_t bytes = header_size + size;
  if (pending_.empty() || pending_.back().size() + bytes > chunk_size) {
    if (spare_.capacity() >= bytes) {
      pending_.push_back(std::move(spare_));
      spare_ = {};
    } else {
      pending_.emplace_back();
      pending_.back().reserve(std::max(bytes, bytes > chunk_size ? bytes : chunk_size / 16));
    }
  }
  std::vector<uint8_t>& chunk = pending_.back();
  chunk.insert(chunk.end(), header, header + header_size);
  chunk.insert(chunk.end(), payload, payload + size);
}

void write_queue::append_close_locked(const std::vector<uint8_t>& payload) {
  const frame_header_bytes header = encode_frame_header(1, dataframe::connection_close, payload.size());
  append_locked(header.bytes.data(), header.size, payload.data(), payload.size());
  accepting_ = false;
  close_queued_ = true;
}

bool write_queue::claim_writer_locked() {
  if (writing_) return false;
  writing_ = true;
  return true;
}

write_queue::next write_queue::take_batch(batch& into) {
  std::lock_guard lock(mutex_);
  if (shut_ || pending_.empty()) {
    writing_ = false;
    return close_queued_ && !shut_ ? next::close : next::idle;
  }
  std::size_t bytes = 0;
  while (!pending_.empty() && (into.empty() || bytes + pending_.front().size() <= batch_size)) {
    bytes += pending_.front().size();
    into.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  return next::write;
}

void write_queue::written(batch& done) {
  budget_.give_back(*this, size_of(done));
  std::lock_guard lock(mutex_);
  for (auto& chunk : done) {
    if (shut_) break;
    if (chunk.capacity() <= chunk_size && chunk.capacity() > spare_.capacity()) {
      chunk.clear();
      spare_.swap(chunk);
    }
  }
  done.clear();
}

void write_queue::shut() {
  std::deque<std::vector<uint8_t>> dropped;
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    shut_ = true;
    dropped.swap(pending_);
    spare_ = {};
  }
  std::size_t bytes = 0;
  for (const auto& chunk : dropped) bytes += chunk.size();
  budget_.give_back(*this, bytes);
}

bool write_queue::closing() const {
  std::lock_guard lock(mutex_);
  return close_queued_;
}

write_queue::way_given write_queue::give_way() {
  way_given given;
  given.tell = on_gave_way_;
  gave_way_ = true;
  std::lock_guard lock(mutex_);
  // A close frame would wait behind the bytes that the client does not take: it gets none.
  accepting_ = false;
  shut_ = true;
  given.dropped.swap(pending_);
  given.spare.swap(spare_);
  return given;
}

void write_queue::waiting_for_client() { progress_.start_waiting(client_progress::clock::now()); }

void write_queue::client_took_bytes() { progress_.stop_waiting(); }

std::optional<client_progress::seen> write_queue::look_at_client() {
  return progress_.look(client_progress::clock::now());
}

void write_queue::watch_socket(int native_handle) { progress_.watch(native_handle); }

}  // namespace websocket::applications::vtpadserver
