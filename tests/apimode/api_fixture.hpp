// A session on the simulated driver, driven with API-mode requests.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../pads/pad_fixture.hpp"
#include "protocol/tokens.hpp"

namespace apimode_test {

using namespace pads_test;
using namespace vt::tokens;

// The keys of a message in the order they were written.
inline std::vector<std::wstring> keys(const tptree& message) {
  std::vector<std::wstring> found;
  for (const auto& [key, value] : message) found.push_back(key);
  return found;
}

// The driver calls logged so far, without the look-ups of error descriptions.
inline std::vector<std::string> driver_calls() {
  std::vector<std::string> calls = vtpadsim::call_log();
  std::erase_if(calls, [](const std::string& call) { return call.rfind("VTControlGetErrorString(", 0) == 0; });
  return calls;
}

inline std::string param(const std::string& key, const std::string& value) {
  return ",\"TOKEN_PARAM_" + key + "\":\"" + value + "\"";
}

class ApiModeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // No PadConfig.ini decides the ports unless a test writes one.
    ::setenv("PROGRAMDATA", "/nonexistent-programdata", 1);
    ::setenv("APPDATA", "/nonexistent-appdata", 1);
    sim::reset_one_pad(11, 640, 480);
    host.set_version(L"1.7.0.0");
  }
  void TearDown() override {
    host.session.reset();
    vtpadsim_reset();
    ::unsetenv("PROGRAMDATA");
    ::unsetenv("APPDATA");
  }

  tptree ask(const std::string& cmd, const std::string& params = "") {
    return pads_test::ask(host, request(cmd, params));
  }

  // Counts the pads and opens the first in API mode; the driver's log starts empty afterwards.
  void open_api_pad() {
    ASSERT_EQ(code(ask("TOKEN_CMD_API_DEVICE_GET_COUNT")), 1);
    ASSERT_EQ(code(ask("TOKEN_CMD_API_DEVICE_OPEN", param("INDEX", "0"))), 0);
    ASSERT_NE(host.session->current_pad(), nullptr);
    sim::clear_log();
  }

  pad_host host;
};

}  // namespace apimode_test
