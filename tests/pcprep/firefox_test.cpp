#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <openssl/x509.h>

#include "pcprep/certificate_fingerprint.hpp"
#include "pcprep/firefox_overrides.hpp"
#include "pcprep/firefox_profile.hpp"
#include "sandbox.hpp"
#include "utilities/base64.hpp"
#include "utilities/utf.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

constexpr const char* header =
    "# PSM Certificate Override Settings file\r\n# This is a generated file!  Do not edit.\r\n";
constexpr const char* foreign = "other.example:443\tOID.2.16.840.1.101.3.4.2.1\tAA:BB\tU\tAAAA";

class PcPrepFirefox : public pcprep_test::sandbox {
 protected:
  void SetUp() override {
    sandbox::SetUp();
    certificate_ = pcprep_test::make_certificate("localhost");
    write_file(path("bin/server.pem"), certificate_.pem);
    certificate_path_ = path("bin/server.pem").wstring();
  }

  std::string database_key() const {
    std::wstring key;
    vt::get_certificate_database_key(certificate_path_, key);
    return utilities::to_utf8(key);
  }
  std::string line(const std::string& host) const {
    return host + ":49494\tOID.2.16.840.1.101.3.4.2.1\t" + certificate_.sha256 + "\tMU\t" + database_key();
  }
  void start(const std::wstring& host) {
    vt::add_firefox_certificate_override(L"49494", certificate_path_, host);
    vt::add_firefox_certificate_override(L"49494", certificate_path_, L"localhost");
    vt::add_firefox_certificate_override(L"49494", certificate_path_, L"127.0.0.1");
  }

  pcprep_test::test_certificate certificate_;
  std::wstring certificate_path_;
};

TEST_F(PcPrepFirefox, ProfileFolderFromProfilesIni) {
  std::wstring folder;
  utilities::get_mozilla_firefox_security_database(folder);
  EXPECT_TRUE(folder.empty()) << "no Firefox";

  make_firefox_profile("Profiles/abc.default");
  utilities::get_mozilla_firefox_security_database(folder);
  EXPECT_EQ(folder, path("AppData/Roaming").wstring() + L"\\Mozilla\\Firefox\\Profiles\\abc.default");

  // Without APPDATA the Linux profile root in the home folder is used.
  ::unsetenv("APPDATA");
  write_file(path("home/.mozilla/firefox/profiles.ini"), "[Profile1]\nPath=x\n[Profile0]\nPath=y.default\n");
  folder.clear();
  utilities::get_mozilla_firefox_security_database(folder);
  EXPECT_EQ(folder, path("home/.mozilla/firefox").wstring() + L"\\y.default");

  for (const char* ini : {"[Profile0]\nName=x\n", "not an ini file [\n", "[General]\nPath=z\n"}) {
    write_file(path("home/.mozilla/firefox/profiles.ini"), ini);
    folder.clear();
    utilities::get_mozilla_firefox_security_database(folder);
    EXPECT_TRUE(folder.empty()) << ini;
  }
}

TEST_F(PcPrepFirefox, FingerprintAndDatabaseKeyOfTheFirstCertificate) {
  const auto second = pcprep_test::make_certificate("second");
  write_file(path("bin/chain.pem"), "junk before\n" + certificate_.pem + second.pem);
  std::wstring fingerprint;
  vt::get_certificate_fingerprint_sha256(path("bin/chain.pem").wstring(), fingerprint);
  EXPECT_EQ(utilities::to_utf8(fingerprint), certificate_.sha256);
  EXPECT_EQ(fingerprint.size(), 95u);

  // Firefox's key: module and slot 0, lengths of serial and issuer, then both.
  const std::vector<uint8_t> key = utilities::decode_base64(utilities::from_utf8(database_key()));
  const unsigned char* der = certificate_.der.data();
  X509* parsed = d2i_X509(nullptr, &der, static_cast<long>(certificate_.der.size()));
  ASSERT_NE(parsed, nullptr);
  unsigned char* issuer = nullptr;
  const int issuer_length = i2d_X509_NAME(X509_get_issuer_name(parsed), &issuer);
  const ASN1_INTEGER* serial = X509_get0_serialNumber(parsed);
  const std::size_t serial_length = static_cast<std::size_t>(ASN1_STRING_length(serial)) + 1;  // leading zero
  ASSERT_EQ(key.size(), 16 + serial_length + static_cast<std::size_t>(issuer_length));
  EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.begin() + 12),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(serial_length)}));
  EXPECT_EQ(key[16], 0) << "the serial keeps its DER sign byte";
  EXPECT_TRUE(std::equal(issuer, issuer + issuer_length, key.end() - issuer_length));
  OPENSSL_free(issuer);
  X509_free(parsed);

  for (const char* bad : {"", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n"}) {
    write_file(path("bin/bad.pem"), bad);
    fingerprint.clear();
    vt::get_certificate_fingerprint_sha256(path("bin/bad.pem").wstring(), fingerprint);
    EXPECT_TRUE(fingerprint.empty());
  }
  vt::get_certificate_fingerprint_sha256(path("bin/missing.pem").wstring(), fingerprint);
  EXPECT_TRUE(fingerprint.empty());
}

TEST_F(PcPrepFirefox, StartsAddAndNormalEndRemovesAroundForeignLines) {
  const auto profile = make_firefox_profile("Profiles/abc.default");
  start(L"pads.corp");
  const std::string ours = line("pads.corp") + "\r\n" + line("localhost") + "\r\n" + line("127.0.0.1") + "\r\n";
  EXPECT_EQ(read_file(profile / "cert_override.txt"), std::string(header) + ours);

  // Firefox added a site of its own; a second start without an end in between adds ours again.
  write_file(profile / "cert_override.txt", read_file(profile / "cert_override.txt") + foreign + "\n");
  start(L"pads.corp");
  EXPECT_EQ(read_file(profile / "cert_override.txt"), std::string(header) + ours + foreign + "\r\n" + ours);

  vt::remove_firefox_certificate_overrides(certificate_path_);
  EXPECT_EQ(read_file(profile / "cert_override.txt"), std::string(header) + foreign + "\r\n");
}

TEST_F(PcPrepFirefox, ExistingLinesKeepTheirBytes) {
  const auto profile = make_firefox_profile("p");
  // Firefox's own file with line feeds only, a stray carriage return and no final line end.
  write_file(profile / "cert_override.txt", "# header\nsite\rx:1\t\xc3\xa4\nlast");
  vt::add_firefox_certificate_override(L"49494", certificate_path_, L"h\u00e4st");
  EXPECT_EQ(read_file(profile / "cert_override.txt"),
            "# header\r\nsite\rx:1\t\xc3\xa4\r\nlast\r\n" + line("h\xc3\xa4st") + "\r\n");
}

TEST_F(PcPrepFirefox, NothingIsTouchedWithoutCertificateProfileOrReadableFile) {
  // No profile: nothing is made.
  start(L"pads.corp");
  vt::remove_firefox_certificate_overrides(certificate_path_);
  EXPECT_FALSE(std::filesystem::exists(path("AppData/Roaming/Mozilla")));

  const auto profile = make_firefox_profile("p");
  write_file(profile / "cert_override.txt", std::string(foreign) + "\n");
  write_file(path("bin/none.pem"), "no certificate here\n");
  vt::add_firefox_certificate_override(L"49494", path("bin/none.pem").wstring(), L"localhost");
  vt::remove_firefox_certificate_overrides(path("bin/none.pem").wstring());
  EXPECT_EQ(read_file(profile / "cert_override.txt"), std::string(foreign) + "\n");

  // Removal without a line of ours leaves Firefox's file as it is.
  vt::remove_firefox_certificate_overrides(certificate_path_);
  EXPECT_EQ(read_file(profile / "cert_override.txt"), std::string(foreign) + "\n");

  // A file that exists but cannot be read is not replaced by a new one.
  std::filesystem::remove(profile / "cert_override.txt");
  std::filesystem::create_directories(profile / "cert_override.txt" / "kept");
  start(L"pads.corp");
  EXPECT_TRUE(std::filesystem::is_directory(profile / "cert_override.txt" / "kept"));
}

}  // namespace
