/*
 * Tests how get_ip_mapping_name_from_the_hosts_file picks the server's name out of the hosts file
 * under the sandbox's Windows folder, and how hosts_file_path builds that path from WINDIR. Each
 * table case overwrites the same file, then checks both the return code and the name left in the
 * out parameter. The second test starts with no file at all, then sets WINDIR to a value ending in
 * a backslash.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pcprep/hosts_file.hpp"
#include "pcprep/local_host_name.hpp"
#include "sandbox.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

class PcPrepHostsFile : public pcprep_test::sandbox {
 protected:
  // Every case writes to this one path, so each write replaces the previous case's file.
  void write_hosts(const std::string& text) { write_file(path("Windows/System32/drivers/etc/hosts"), text); }
};

// The rows show the order of preference: the local host name anywhere, even inside a comment,
// beats the marker; otherwise the first marked line gives its second field, so a bare marker line
// yields "WebSocket". A marker in other case counts as none (-5), an empty file gives -3, and an
// invalid byte is dropped from the name.
TEST_F(PcPrepHostsFile, FindsTheNameTheFileGivesTheServer) {
  const std::string local = "localpadserver.vantorel.de";
  struct {
    const char* label;
    std::string hosts;
    int code;
    std::wstring name;
  } cases[] = {
      {"local name on any address", "127.0.0.1 localhost\n10.1.2.3\t" + local + "\n", 0, vt::local_host_name},
      {"local name in a comment", "# 127.0.0.1 " + local + "\n", 0, vt::local_host_name},
      {"local name wins over the marker", "10.0.0.7 pads.corp # Vantorel WebSocket Pad Server\n1.2.3.4 " + local + "\n",
       0, vt::local_host_name},
      {"marked line", "127.0.0.1 localhost\r\n10.0.0.7 pads.corp # Vantorel WebSocket Pad Server\r\n", 0, L"pads.corp"},
      {"marked line indented", "\t10.0.0.7  \t pads.corp # Vantorel WebSocket Pad Server\n", 0, L"pads.corp"},
      {"only the marker", "Vantorel WebSocket Pad Server", 0, L"WebSocket"},
      {"first marked line counts", "1.1.1.1 first # Vantorel WebSocket Pad Server\n2.2.2.2 second # Vantorel WebSocket Pad Server\n",
       0, L"first"},
      {"neither", "127.0.0.1 localhost\n::1 localhost\n", -5, L""},
      {"marker in other case", "10.0.0.7 pads.corp # vantorel websocket pad server\n", -5, L""},
      {"empty file", "", -3, L""},
      {"invalid UTF-8 is skipped", "10.0.0.7 p\xff" "ads # Vantorel WebSocket Pad Server\n", 0, L"pads"},
  };
  for (const auto& c : cases) {
    write_hosts(c.hosts);
    // Declared inside the loop, so a failing case is checked against an empty name.
    std::wstring name;
    EXPECT_EQ(vt::get_ip_mapping_name_from_the_hosts_file(name), c.code) << c.label;
    EXPECT_EQ(name, c.name) << c.label;
  }
}

TEST_F(PcPrepHostsFile, MissingFileAndWindowsFolderWithBackslash) {
  std::wstring name;
  // No hosts file has been written yet, which the function reports as -2.
  EXPECT_EQ(vt::get_ip_mapping_name_from_the_hosts_file(name), -2);
  EXPECT_TRUE(name.empty());

  ::setenv("WINDIR", (path("Windows").string() + "\\").c_str(), 1);
  // A WINDIR ending in a backslash still gives a single separator before System32.
  EXPECT_EQ(vt::hosts_file_path(), path("Windows").wstring() + L"\\System32\\drivers\\etc\\hosts");
  write_hosts("10.0.0.7 pads.corp # Vantorel WebSocket Pad Server\n");
  EXPECT_EQ(vt::get_ip_mapping_name_from_the_hosts_file(name), 0);
  EXPECT_EQ(name, L"pads.corp");
}

}  // namespace
