// A page's session on the simulated pad driver with a selection dialog: requests go in as JSON
// text, the recording writer keeps what the session answers and sends, presses go to the pad as
// a signer's pen would make them, and the driver's call log shows what reached the pad.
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

#include "measure_script.hpp"
#include "driver_call_log.hpp"
#include "recording_server.hpp"
#include "resource_lookup.h"
#include "session/session.hpp"
#include "vtpadsim_control.h"
#include "test_folders.hpp"

namespace selection_test {

namespace vt = websocket::applications::vtpadserver;

struct field {
  std::string id;
  std::string text;
  std::string checked = "FALSE";
  std::string required = "FALSE";
};

// ",TOKEN_PARAM_FIELD_LIST:[...]" for a request.
inline std::string field_list(const std::vector<field>& fields) {
  std::string json = R"(,"TOKEN_PARAM_FIELD_LIST":[)";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const field& f = fields[i];
    json += (i ? "," : "") + std::string(R"({"TOKEN_PARAM_FIELD_ID":")") + f.id + R"(","TOKEN_PARAM_FIELD_TEXT":")" +
            f.text + R"(","TOKEN_PARAM_FIELD_CHECKED":")" + f.checked + R"(","TOKEN_PARAM_FIELD_REQUIRED":")" +
            f.required + "\"}";
  }
  return json + "]";
}

using driver_log::driver_args;
using driver_log::driver_calls;
using driver_log::logged_call;

// A field text drawn on a page: where, what, and the height it needed.
struct drawn_text {
  int x, y;
  std::string text;
  int height;
};

// The page draws each text with height 0 (to the bottom edge) and option 1.
inline std::vector<drawn_text> drawn_texts() {
  static const std::regex args(R"re(^(\d+), (\d+), 0, 0, 0, "(.*)", 1$)re");
  std::vector<drawn_text> texts;
  for (const logged_call& call : driver_calls("VTDisplaySetTextInRect")) {
    std::smatch m;
    if (std::regex_match(call.args, m, args))
      texts.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3], std::stoi(call.result)});
  }
  return texts;
}

// The texts that made it onto the page: those that fit above the bottom edge.
inline std::vector<std::string> shown_texts(int display_height) {
  std::vector<std::string> shown;
  for (const drawn_text& t : drawn_texts())
    if (t.height >= 0 && t.y + t.height <= display_height) shown.push_back(t.text);
  return shown;
}

inline std::filesystem::path output_folder() {
  const char* folder = std::getenv("VTPAD_TEST_OUTPUT");
  return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(config_folder_.empty());
    ::setenv("PROGRAMDATA", config_folder_.c_str(), 1);
    ::setenv("APPDATA", config_folder_.c_str(), 1);
    ::setenv("LC_ALL", "C", 1);
    configure(11);
  }

  void TearDown() override {
    session_.reset();
    vtpadsim_wait_events(5000);
    measure::reset();
    resources::testing::restore_all();
    vtpadsim_reset();
    std::filesystem::remove_all(config_folder_);
  }

  // One pad of this type; `extra` adds keys to its JSON object.
  static void configure(int type, const std::string& extra = "") {
    const std::string json = "{\"pads\":[{\"type\":" + std::to_string(type) + extra + "}]}";
    vtpadsim_reset();
    ASSERT_EQ(vtpadsim_configure_json(json.c_str()), 0) << json;
    vtpadsim_clear_call_log();
  }

  // A new session on a pad of this type, opened; the log starts afterwards.
  void open_pad(int type, const std::string& extra = "") {
    session_.reset();
    session_ = std::make_unique<vt::session>(&server_, &module_, &slot_);
    configure(type, extra);
    ASSERT_EQ(code(ask("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"")")), 0);
    ASSERT_EQ(code(ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")")), 0);
    vtpadsim_clear_call_log();
  }

  // Sends one request once the pad's pending events are out; its answer is the last frame.
  tptree ask(const std::string& cmd, const std::string& params = "") {
    vtpadsim_wait_events(5000);
    server_.clear();
    const std::string text = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")" + cmd + "\"" + params + "}";
    session_->from_client(vtpad_test::text_frame(text));
    if (server_.count() == 0) {
      ADD_FAILURE() << "no answer to " << text;
      return tptree();
    }
    return server_.last();
  }

  int dialog(const std::vector<field>& fields) {
    const tptree answer = ask("TOKEN_CMD_SELECTION_DIALOG", field_list(fields));
    EXPECT_EQ(text(answer, L"TOKEN_CMD_ORIGIN"), L"TOKEN_CMD_SELECTION_DIALOG");
    return code(answer);
  }

  void use_version(const std::string& version) {
    ASSERT_EQ(code(ask("TOKEN_CMD_SET_INTERFACE_VERSION", R"(,"TOKEN_PARAM_VERSION":")" + version + "\"")), 0);
  }

  // Taps the pad at a display position and gives the events that the session sent for it.
  std::vector<tptree> press(double x, double y) {
    vtpadsim_wait_events(5000);
    server_.clear();
    EXPECT_EQ(vtpadsim_press(x, y), 0) << "no hot spot at " << x << ", " << y;
    EXPECT_EQ(vtpadsim_wait_events(5000), 0);
    std::vector<tptree> events;
    for (std::size_t i = 0; i < server_.count(); ++i) events.push_back(server_.message(i));
    return events;
  }

  static int code(const tptree& message) {
    return std::stoi(message.get<std::wstring>(L"TOKEN_PARAM_RETURN_CODE", L"9999"));
  }
  static std::wstring text(const tptree& tree, const std::wstring& path) {
    return tree.get<std::wstring>(path, L"<none>");
  }

  const std::filesystem::path config_folder_ = test_support::fresh_folder("selection");
  vtpad_test::recording_server server_;
  HINSTANCE module_ = nullptr;
  vt::opened_device_slot slot_{nullptr};
  std::unique_ptr<vt::session> session_ = std::make_unique<vt::session>(&server_, &module_, &slot_);
};

}  // namespace selection_test
