// A session wired to a recording writer, with a pad that tests can put in place.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/tokens.hpp"
#include "recording_server.hpp"
#include "session/session.hpp"

namespace vtpad_test {

namespace vt = websocket::applications::vtpadserver;

// Answers every request with -25, as a pad does for a command it does not know.
class fake_pad : public vt::pad {
 public:
  fake_pad(vt::session& owner, int* destroyed) : vt::pad(&owner, 0, &owner.versioning()), destroyed_(destroyed) {}
  ~fake_pad() override {
    if (destroyed_) ++*destroyed_;
  }
  void handle_request(const tptree& request) override {
    handled.push_back(request.get<tstring>(vt::tokens::TOKEN_CMD));
    if (on_request) on_request();
    request_not_supported(handled.back());
  }
  std::vector<tstring> handled;
  std::function<void()> on_request;  // runs inside handle_request, before the reply

 private:
  int* destroyed_;
};

class test_session : public vt::session {
 public:
  using vt::session::session;

  // Takes the pad as an open does: the session owns it and names itself in the slot.
  fake_pad* open_fake_pad(int* destroyed = nullptr) {
    auto* p = new fake_pad(*this, destroyed);
    pad_ = p;
    *session_with_opened_device_ = this;
    return p;
  }

  void api_mode_request(const tptree& request) override {
    api_requests.push_back(request);
    vt::session::api_mode_request(request);
  }
  std::vector<tptree> api_requests;
};

struct session_host {
  recording_server server;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};

  std::unique_ptr<test_session> make() { return std::make_unique<test_session>(&server, &module, &slot); }
};

// Hands a payload to the session as the host does, swallowing what it throws.
inline bool deliver(vt::session& s, const std::string& payload) {
  try {
    s.from_client(text_frame(payload));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

inline std::string request(const std::string& cmd, const std::string& extra = "") {
  return "{\"TOKEN_TYPE\":\"TOKEN_TYPE_REQUEST\",\"TOKEN_CMD\":\"" + cmd + "\"" + extra + "}";
}

}  // namespace vtpad_test
