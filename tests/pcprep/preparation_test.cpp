// The preparation the program uses, driven in the order of the program's start and end.
#include <gtest/gtest.h>

#include <string>

#include "pcprep/local_host_name.hpp"
#include "program/pc_preparation.hpp"
#include "sandbox.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

class PcPrepProgram : public pcprep_test::sandbox {};

// Sets up a hosts file with the local name, an old root certificate, a proxy list that already has
// another entry, and a browser profile whose override file holds another program's line; the start
// steps change each of these and the end steps must restore them.
TEST_F(PcPrepProgram, StartAndEndLeaveThePcAsItWas) {
  const auto certificate = pcprep_test::make_certificate("localhost");
  const auto old_root = pcprep_test::make_certificate("Old Root");
  write_file(path("bin/server.pem"), certificate.pem);
  write_file(root_store() / "old.pem", old_root.pem);
  write_file(path("Windows/System32/drivers/etc/hosts"), "127.0.0.1 localpadserver.vantorel.de\n");
  create_internet_settings();
  set_text(L"ProxyOverride", u"intranet;<local>");
  const auto profile = make_firefox_profile("Profiles/x.default");
  const std::string firefox_line = "other:443\tOID.2.16.840.1.101.3.4.2.1\tAB\tU\tKEY\r\n";
  write_file(profile / "cert_override.txt", firefox_line);
  const std::wstring certificate_path = path("bin/server.pem").wstring();

  vt::pc_preparation& preparation = vt::default_pc_preparation();
  // Start order: the old root goes first, then the host name is read, and that name feeds the
  // overrides and the proxy entry.
  preparation.remove_old_ca_certificate(old_root.sha1);
  const std::wstring host = preparation.get_ip_mapping_name_from_the_hosts_file();
  EXPECT_EQ(host, vt::local_host_name);
  // One override per name the server may be reached by: the name from the hosts file, localhost
  // and the loopback address.
  for (const wchar_t* name : {host.c_str(), L"localhost", L"127.0.0.1"})
    preparation.add_firefox_certificate_override(L"49494", certificate_path, name);
  preparation.write_proxy_settings_in_registry(host, L"49494");

  EXPECT_FALSE(std::filesystem::exists(root_store() / "old.pem"));
  // The host goes just before <local>, after the entry that was already there.
  EXPECT_EQ(text(L"ProxyOverride"), u"intranet;localpadserver.vantorel.de;<local>");
  const std::string overrides = read_file(profile / "cert_override.txt");
  // The existing line stays first and unchanged, and the host's new line follows it directly.
  EXPECT_EQ(overrides.rfind(firefox_line + "localpadserver.vantorel.de:49494\t", 0), 0u) << overrides;
  // The loopback line carries the SHA-256 fingerprint of the PEM at certificate_path, and the
  // lines are separated by CRLF.
  EXPECT_NE(overrides.find("\r\n127.0.0.1:49494\tOID.2.16.840.1.101.3.4.2.1\t" + certificate.sha256 + "\tMU\t"),
            std::string::npos)
      << overrides;

  preparation.remove_proxy_settings_from_registry(host, L"49494");
  // Removal by certificate path alone takes out all three added lines.
  preparation.remove_firefox_certificate_overrides(certificate_path);
  EXPECT_EQ(text(L"ProxyOverride"), u"intranet;<local>");
  // Only the other program's line remains, byte for byte.
  EXPECT_EQ(read_file(profile / "cert_override.txt"), firefox_line);
}

}  // namespace
