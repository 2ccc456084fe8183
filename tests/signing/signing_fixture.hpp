// A page's session on the simulated pad driver: requests go in as JSON text, the recording
// writer keeps what the session answers, and the driver's call log shows what reached the pad.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "driver_overrides.hpp"
#include "protocol/tokens.hpp"
#include "driver_call_log.hpp"
#include "recording_server.hpp"
#include "session/session.hpp"
#include "vtpadsim_control.h"
#include "test_folders.hpp"

namespace signing_test {

namespace vt = websocket::applications::vtpadserver;

// Shows what the session keeps of the searches.
class test_session : public vt::session {
 public:
  using vt::session::session;
  const std::vector<vt::pad_info>& pad_infos() const { return pad_infos_; }
  const tstring& com_port() const { return com_port_; }
};

using driver_log::driver_args;
using driver_log::driver_calls;
using driver_log::logged_call;

// A pad of the simulated driver, as a JSON object; `extra` adds keys (",\"port\":\"COM3\"").
inline std::string pad_json(int type, const std::string& extra = "") {
  return "{\"type\":" + std::to_string(type) + extra + "}";
}

class Signing : public ::testing::Test {
 protected:
  void SetUp() override {
    // No PadConfig.ini: both folders that a search asks are empty.
    ASSERT_FALSE(config_folder_.empty());
    ::setenv("PROGRAMDATA", config_folder_.c_str(), 1);
    ::setenv("APPDATA", config_folder_.c_str(), 1);
    overrides::reset();
    configure({pad_json(11)});
  }

  void TearDown() override {
    session_.reset();
    vtpadsim_wait_events(5000);
    overrides::reset();
    vtpadsim_reset();
    std::filesystem::remove_all(config_folder_);
  }

  // The driver's pads, replaced; the call log starts empty.
  static void configure(const std::vector<std::string>& pads) {
    std::string json = "{\"pads\":[";
    for (std::size_t i = 0; i < pads.size(); ++i) json += (i ? "," : "") + pads[i];
    json += "]}";
    vtpadsim_reset();
    ASSERT_EQ(vtpadsim_configure_json(json.c_str()), 0) << json;
    vtpadsim_clear_call_log();
  }

  // A new session on these pads, for each case of a table to start afresh.
  void start_afresh(const std::vector<std::string>& pads) {
    session_.reset();
    session_ = std::make_unique<test_session>(&server_, &module_, &slot_);
    configure(pads);
  }

  static std::string request(const std::string& cmd, const std::string& params = "") {
    return "{\"TOKEN_TYPE\":\"TOKEN_TYPE_REQUEST\",\"TOKEN_CMD\":\"" + cmd + "\"" + params + "}";
  }

  // Sends one request once the pad's pending events are out; what the session wrote for it
  // stays in server_ (the response last).
  tptree ask(const std::string& cmd, const std::string& params = "") {
    vtpadsim_wait_events(5000);
    server_.clear();
    const std::string text = request(cmd, params);
    session_->from_client(vtpad_test::text_frame(text));
    if (server_.count() == 0) {
      ADD_FAILURE() << "no answer to " << text;
      return tptree();
    }
    return server_.last();
  }

  static int code(const tptree& response) {
    return std::stoi(response.get<std::wstring>(L"TOKEN_PARAM_RETURN_CODE", L"9999"));
  }
  static std::wstring text(const tptree& tree, const std::wstring& path) {
    return tree.get<std::wstring>(path, L"<none>");
  }

  void use_version(const std::string& version) {
    ASSERT_EQ(code(ask("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"" + version + "\"")), 0);
  }
  int search(const std::string& subset = "") {
    return code(ask("TOKEN_CMD_SEARCH_FOR_PADS", ",\"TOKEN_PARAM_PAD_SUBSET\":\"" + subset + "\""));
  }
  int open(const std::string& index = "0") {
    return code(ask("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"" + index + "\""));
  }
  int close(const std::string& index = "0") {
    return code(ask("TOKEN_CMD_CLOSE_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"" + index + "\""));
  }
  // Search and open the first pad, then start with these parameters; the log starts afterwards
  // when `clear_log` is set.
  int open_and_start(const std::string& params = "", bool clear_log = false) {
    EXPECT_EQ(search(), 0);
    EXPECT_EQ(open(), 0);
    if (clear_log) vtpadsim_clear_call_log();
    return code(ask("TOKEN_CMD_SIGNATURE_START", params));
  }

  const std::filesystem::path config_folder_ = test_support::fresh_folder("signing");
  vtpad_test::recording_server server_;
  HINSTANCE module_ = nullptr;
  vt::opened_device_slot slot_{nullptr};
  std::unique_ptr<test_session> session_ = std::make_unique<test_session>(&server_, &module_, &slot_);
};

}  // namespace signing_test
