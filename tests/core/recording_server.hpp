// A server_interface that keeps every frame the session writes, for tests.
#pragma once

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS  // quiets a deprecation note inside the JSON reader
#include <boost/property_tree/json_parser.hpp>

#include "protocol/dataframe.hpp"
#include "protocol/server_interface.hpp"
#include "protocol/tstring.hpp"
#include "utilities/utf.hpp"

namespace vtpad_test {

using websocket::applications::vtpadserver::dataframe;

class recording_server : public websocket::applications::vtpadserver::server_interface {
 public:
  // Every write is recorded and then reports next_error, which stays in force for all later writes
  // until the test changes it.
  void to_client(const dataframe& frame, boost::system::error_code& error) override {
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
    error = next_error;
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  std::string text(std::size_t i) const {
    std::lock_guard lock(mutex_);
    // Copies the bytes out under the lock, so the returned text stays valid after clear() or
    // further writes.
    return std::string(frames_.at(i).payload.begin(), frames_.at(i).payload.end());
  }
  // With no frames recorded, count() - 1 wraps around and at() throws std::out_of_range.
  std::string last_text() const { return text(count() - 1); }
  dataframe frame(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return frames_.at(i);
  }
  tptree message(std::size_t i) const {
    // The payload is decoded from UTF-8 to wide text before read_json parses it; a frame that is
    // not JSON throws.
    std::wistringstream in(utilities::from_utf8(text(i)));
    tptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
  }
  tptree last() const { return message(count() - 1); }
  void clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
  }

  boost::system::error_code next_error;

 private:
  // Made mutable so that the const readers can lock it too.
  mutable std::mutex mutex_;
  std::vector<dataframe> frames_;
};

inline dataframe text_frame(const std::string& payload) {
  // Only the payload is set; every other frame field keeps its default.
  dataframe frame;
  frame.payload.assign(payload.begin(), payload.end());
  return frame;
}

}  // namespace vtpad_test
