// A session with a recording writer and a default pad on the simulated driver.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/thread/lock_guard.hpp>

#include "VTPadLib.h"
#include "pads/defaultpad.hpp"
#include "pads/pad_events.hpp"
#include "protocol/server_interface.hpp"
#include "session/session.hpp"
#include "sim.hpp"
#include "utilities/utf.hpp"

namespace pads_test {

namespace vt = websocket::applications::vtpadserver;
using entry = vt::json_interface_versioning::entry;

class recording_server : public vt::server_interface {
 public:
  void to_client(const vt::dataframe& frame, boost::system::error_code&) override {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(frame.payload.begin(), frame.payload.end());
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
  }
  tptree message(std::size_t i) const {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      text = texts_.at(i);
    }
    std::wistringstream in(utilities::from_utf8(text));
    tptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
  }
  tptree last() const { return message(count() - 1); }
  // The bytes of one message, without a copy of a large one.
  std::size_t size(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return texts_.at(i).size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

class test_session : public vt::session {
 public:
  using vt::session::session;
  const std::vector<vt::pad_info>& pad_infos() const { return pad_infos_; }
  const tstring& com_port() const { return com_port_; }
  // Takes the pad as an open does: the session owns it and names itself in the slot. An open
  // runs inside a request, which keeps a pad event from removing the pad meanwhile; outside
  // one, the session's mutex orders this against a removal that an event already started.
  template <class Pad = vt::defaultpad>
  Pad* adopt(Pad* p) {
    {
      boost::lock_guard<boost::mutex> lock(mutex_);
      pad_ = p;
    }
    *session_with_opened_device_ = this;
    return p;
  }
};

// A session and the simulated driver, reset for each test.
struct pad_host {
  recording_server server;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  std::unique_ptr<test_session> session = std::make_unique<test_session>(&server, &module, &slot);

  // A fresh session; the old one closes its pad first.
  void renew() {
    session.reset();
    session = std::make_unique<test_session>(&server, &module, &slot);
  }

  void set_version(const std::wstring& version) { session->parse_interface_version(entry::current, version); }

  // Counts, opens and builds the default pad as open_pad will.
  template <class Pad = vt::defaultpad>
  Pad* open(int32_t index = 0) {
    VTDeviceGetCount();
    VTDeviceOpen(index, 1);
    return session->adopt(new Pad(session.get(), index, &session->versioning()));
  }
};

inline std::string request(const std::string& cmd, const std::string& params = "") {
  return "{\"TOKEN_TYPE\":\"TOKEN_TYPE_REQUEST\",\"TOKEN_CMD\":\"" + cmd + "\"" + params + "}";
}

// Sends one request through the session and returns the last message it wrote.
inline tptree ask(pad_host& host, const std::string& json) {
  host.server.clear();
  vt::dataframe frame;
  frame.payload.assign(json.begin(), json.end());
  host.session->from_client(frame);
  return host.server.count() > 0 ? host.server.last() : tptree();
}

inline int code(const tptree& response) { return std::stoi(response.get<std::wstring>(L"TOKEN_PARAM_RETURN_CODE")); }

// Log entries that start with a text, e.g. "VTSensorAddHotSpot(".
inline std::vector<std::string> log_starting(const std::string& prefix) {
  std::vector<std::string> found;
  for (auto& entry : vtpadsim::call_log())
    if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
  return found;
}

// Delivers one event as the driver does, on a thread of its own.
inline void deliver(uint32_t type, const std::vector<int32_t>& values, void* context) {
  std::thread driver([&] {
    vt::pad_event_callback(type, values.data(), static_cast<int32_t>(values.size() * sizeof(int32_t)), context);
  });
  driver.join();
}

inline std::wstring text(const tptree& tree, const wchar_t* path) { return tree.get<std::wstring>(path); }

}  // namespace pads_test
