/*
 * Exercises a session's interface version. TOKEN_CMD_SET_INTERFACE_VERSION sets it from a
 * four-part dotted text, commands whose gate lies above the current version reply -25, and each
 * session keeps its own version. set_version and code_of clear the recording server first, so
 * last() is the reply to the command just sent. code_of gives "none" when the command did not
 * bring exactly one reply.
 */
#include <gtest/gtest.h>

#include "session_fixture.hpp"

namespace {

using namespace vtpad_test;
using websocket::applications::vtpadserver::interface_version;
using websocket::applications::vtpadserver::json_interface_versioning;

struct CoreInterfaceVersion : ::testing::Test {
  session_host host;
  std::unique_ptr<test_session> s = host.make();

  tstring set_version(const std::string& param) {
    host.server.clear();
    deliver(*s, request("TOKEN_CMD_SET_INTERFACE_VERSION", param));
    EXPECT_EQ(host.server.count(), 1u);
    return host.server.last().get<tstring>(L"TOKEN_PARAM_RETURN_CODE");
  }
  tstring current() const { return s->versioning().to_text(json_interface_versioning::current); }
  tstring code_of(const std::string& cmd) {
    host.server.clear();
    deliver(*s, request(cmd));
    return host.server.count() == 1 ? host.server.last().get<tstring>(L"TOKEN_PARAM_RETURN_CODE") : L"none";
  }
};

TEST_F(CoreInterfaceVersion, SettingTheVersion) {
  const struct {
    const char* param;
    const wchar_t* expected;
  } cases[] = {
      {",\"TOKEN_PARAM_VERSION\":\"1.5.0.0\"", L"1.5.0.0"},
      {",\"TOKEN_PARAM_VERSION\":\"1.x.0.0\"", L"1.0.0.0"},
      {",\"TOKEN_PARAM_VERSION\":\"9.0.0.0\"", L"9.0.0.0"},
      {",\"TOKEN_PARAM_VERSION\":\"2..1.\"", L"2.0.1.0"},
      {",\"TOKEN_PARAM_VERSION\":\"4294967295.0.0.1\"", L"4294967295.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set_version(c.param), L"0") << c.param;
    EXPECT_EQ(current(), c.expected) << c.param;
  }
}

TEST_F(CoreInterfaceVersion, TextsThatAreNotFourPartsKeepTheVersion) {
  set_version(",\"TOKEN_PARAM_VERSION\":\"1.7.0.0\"");
  for (const char* param : {",\"TOKEN_PARAM_VERSION\":\"1.5\"", ",\"TOKEN_PARAM_VERSION\":\"\"", "",
                            ",\"TOKEN_PARAM_VERSION\":null", ",\"TOKEN_PARAM_VERSION\":\"1.2.3.4.5\""}) {
    EXPECT_EQ(set_version(param), L"0") << param;
    EXPECT_EQ(current(), L"1.7.0.0") << param;
  }
}

TEST_F(CoreInterfaceVersion, GatesFollowTheCurrentVersion) {
  set_version(",\"TOKEN_PARAM_VERSION\":\"1.5.0.0\"");
  EXPECT_EQ(code_of("TOKEN_CMD_SELECTION_DIALOG"), L"-5");  // past its gate, no pad
  set_version(",\"TOKEN_PARAM_VERSION\":\"1.3.0.0\"");
  EXPECT_EQ(code_of("TOKEN_CMD_SELECTION_DIALOG"), L"-25");
  EXPECT_EQ(code_of("TOKEN_CMD_API_DISPLAY_ERASE"), L"-5");
  set_version(",\"TOKEN_PARAM_VERSION\":\"1.0.0.0\"");
  for (const char* cmd : {"TOKEN_CMD_GET_SERVER_VERSION", "TOKEN_CMD_GET_INTERFACE_VERSION",
                          "TOKEN_CMD_API_DEVICE_GET_COUNT", "TOKEN_CMD_API_DISPLAY_ERASE"})
    EXPECT_EQ(code_of(cmd), L"-25") << cmd;
  EXPECT_EQ(code_of("TOKEN_CMD_SIGNATURE_START"), L"-5");
  set_version(",\"TOKEN_PARAM_VERSION\":\"0.9.0.0\"");
  EXPECT_EQ(code_of("TOKEN_CMD_SEARCH_FOR_PADS"), L"-25");
  EXPECT_EQ(code_of("TOKEN_CMD_SIGNATURE_START"), L"-25");
  EXPECT_EQ(code_of("TOKEN_CMD_NO_PART_KNOWS"), L"-5");  // ungated
  set_version(",\"TOKEN_PARAM_VERSION\":\"9.0.0.0\"");
  EXPECT_EQ(code_of("TOKEN_CMD_GET_SERVER_VERSION"), L"0");
  EXPECT_EQ(code_of("TOKEN_CMD_SELECTION_DIALOG"), L"-5");
}

TEST_F(CoreInterfaceVersion, VersionLessComparesPartByPart) {
  json_interface_versioning v;
  const struct {
    interface_version current;
    bool below_1_0_2_4;
  } cases[] = {
      {{1, 0, 2, 3}, true}, {{1, 0, 2, 4}, false}, {{1, 0, 10, 0}, false},
      {{0, 99, 99, 99}, true}, {{2, 0, 0, 0}, false}, {{1, 0, 1, 4294967295u}, true},
  };
  for (const auto& c : cases) {
    v.set(json_interface_versioning::current, c.current);
    EXPECT_EQ(v.below(json_interface_versioning::v1_0_2_4), c.below_1_0_2_4);
  }
}

TEST_F(CoreInterfaceVersion, SessionsDoNotShareTheirVersion) {
  auto other = host.make();
  set_version(",\"TOKEN_PARAM_VERSION\":\"1.0.0.0\"");
  // The other session keeps its starting version, 3.1.0.0.
  EXPECT_EQ(other->versioning().to_text(json_interface_versioning::current), L"3.1.0.0");
}

}  // namespace
