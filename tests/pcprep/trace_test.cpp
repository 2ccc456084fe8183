// The failure texts reach only the trace; they are its whole diagnosis, so their wording counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pcprep/firefox_profile.hpp"
#include "pcprep/hosts_file.hpp"
#include "pcprep/proxy_settings.hpp"
#include "sandbox.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

// The trace decides once per process whether it writes, so it is switched on before any test runs.
const bool trace_on = [] { return ::setenv("VTPAD_TRACE", "1", 1) == 0; }();

class PcPrepTrace : public pcprep_test::sandbox {};

TEST_F(PcPrepTrace, FailuresAreTracedWithTheirCodes) {
  ASSERT_TRUE(trace_on);
  write_file(path("AppData/Roaming/Mozilla/Firefox/profiles.ini"), "[Profile0\nPath=x\n");

  testing::internal::CaptureStderr();
  std::wstring name;
  vt::get_ip_mapping_name_from_the_hosts_file(name);
  vt::write_proxy_settings_in_registry(L"pads.corp", L"49494");
  vt::remove_proxy_settings_from_registry(L"10.0.0.7", L"1234");
  std::wstring folder;
  utilities::get_mozilla_firefox_security_database(folder);
  const std::string traced = testing::internal::GetCapturedStderr();

  EXPECT_NE(traced.find("get_ip_mapping_name_from_the_hosts_file failed: ip_mapping_name=, ret=-2\n"), std::string::npos)
      << traced;
  EXPECT_NE(traced.find("write_proxy_settings_in_registry failed: ip_address=pads.corp, port=49494, ret=-1\n"),
            std::string::npos)
      << traced;
  EXPECT_NE(traced.find("remove_proxy_settings_from_registry failed: ip_address=10.0.0.7, port=1234, ret=-1\n"),
            std::string::npos)
      << traced;
  EXPECT_NE(traced.find("EXCEPTION: in utilities::get_mozilla_firefox_security_database() what: "), std::string::npos)
      << traced;
  EXPECT_TRUE(folder.empty());
}

}  // namespace
