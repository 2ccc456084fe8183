/*
 * Implements the sandbox fixture and its helpers. SetUp makes a fresh folder, saves the
 * environment variables it is about to change and points them into that folder; TearDown restores
 * each saved value, or unsets the ones that were absent, and then deletes the folder. The registry
 * helpers each open the Internet Settings key of HKEY_CURRENT_USER and close it again, holding no
 * handle between calls. make_certificate builds a self-signed P-256 certificate with OpenSSL and
 * returns its PEM, DER and colon-separated SHA-1 and SHA-256 fingerprints.
 */
#include "sandbox.hpp"
#include "test_folders.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pcprep_test {

namespace {

// SetUp saves and TearDown restores exactly these; a variable set in SetUp but missing here would
// stay changed after the test.
constexpr const char* variables[] = {"APPDATA", "WINDIR", "HOME", "XDG_CONFIG_HOME", "VTPAD_REGISTRY_DIR"};

// Upper-case hex pairs joined by colons, e.g. bytes 0xAB and 0x01 give "AB:01".
std::string hex_pairs(const unsigned char* bytes, unsigned int length) {
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // Two digits and the NUL that snprintf writes.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (i > 0) text += ':';
    text += pair;
  }
  return text;
}

}  // namespace

void sandbox::SetUp() {
  root_ = test_support::fresh_folder("pcprep");
  // An empty root would make every path() relative to the working directory, so the setup stops
  // before any variable is changed.
  ASSERT_FALSE(root_.empty());
  for (const char* name : variables) {
    const char* value = std::getenv(name);
    // A null from getenv is kept as nullopt, so TearDown can tell an unset variable from an empty
    // one.
    saved_.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
  }
  ::setenv("APPDATA", path("AppData/Roaming").c_str(), 1);
  ::setenv("WINDIR", path("Windows").c_str(), 1);
  ::setenv("HOME", path("home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", path("home/.config").c_str(), 1);
  ::setenv("VTPAD_REGISTRY_DIR", path("registry").c_str(), 1);
}

void sandbox::TearDown() {
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  // Removes everything the test wrote, since all the variables pointed inside this folder.
  std::filesystem::remove_all(root_);
}

void sandbox::write_file(const std::filesystem::path& file, const std::string& bytes) {
  // Parent folders are created, so a test can write a deep path such as the hosts file directly.
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps CRLF and invalid bytes exactly as given.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // ASSERT only returns from this helper; the calling test goes on.
  ASSERT_TRUE(out.good()) << file;
}

std::string sandbox::read_file(const std::filesystem::path& file) {
  // A missing file yields an empty string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const wchar_t* sandbox::internet_settings() { return L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"; }

void sandbox::create_internet_settings() const {
  HKEY key = nullptr;
  // RegCreateKeyExW creates any missing parent keys, or opens the key when it already exists.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, internet_settings(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void sandbox::set_value(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) const {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, internet_settings(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // EXPECT rather than ASSERT, so the key below is still closed when the write fails.
  EXPECT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

void sandbox::set_text(const wchar_t* name, const std::u16string& text, DWORD type) const {
  set_value(name, type, utf16_bytes(text));
}

std::optional<std::pair<DWORD, std::vector<BYTE>>> sandbox::value(const wchar_t* name) const {
  HKEY key = nullptr;
  // A missing key reads the same as a missing value.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, internet_settings(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::pair<DWORD, std::vector<BYTE>>> result;
  // The first call only asks the size and the second reads that many bytes; if the value grew in
  // between, the second call fails and no value is returned.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
      result.emplace(type, std::move(data));
  }
  RegCloseKey(key);
  return result;
}

std::optional<std::u16string> sandbox::text(const wchar_t* name) const {
  const auto stored = value(name);
  if (!stored) return std::nullopt;
  const auto& data = stored->second;
  std::u16string units;
  // Bytes are joined low byte first, as utf16_bytes writes them, e.g. 0x41, 0x00 give u'A'; an odd
  // last byte is dropped.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  // Only one trailing NUL is removed, so extra NULs stored by a test stay visible.
  if (!units.empty() && units.back() == u'\0') units.pop_back();
  return units;
}

std::filesystem::path sandbox::make_firefox_profile(const std::string& ini_path) {
  const std::filesystem::path firefox = path("AppData/Roaming/Mozilla/Firefox");
  // One relative profile, so its Path resolves against the folder that holds profiles.ini.
  write_file(firefox / "profiles.ini",
             "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=" + ini_path + "\n");
  const std::filesystem::path profile = firefox / ini_path;
  std::filesystem::create_directories(profile);
  return profile;
}

// UTF-16 low byte first, e.g. u"A" gives 0x41, 0, 0, 0 with the terminator.
std::vector<BYTE> utf16_bytes(const std::u16string& text, bool terminator) {
  std::vector<BYTE> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminator) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

test_certificate make_certificate(const std::string& common_name) {
  test_certificate result;
  // A new key and a random serial on every call give each certificate its own fingerprints.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] |= 0x80;  // a serial whose DER form needs a leading zero
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
  BN_free(number);
  // The value 2 marks an X.509 version 3 certificate.
  X509_set_version(certificate, 2);
  X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
  // Valid from now for one hour.
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  // With the subject as issuer the certificate is self-signed, signed below with its own key.
  X509_set_issuer_name(certificate, name);
  X509_set_pubkey(certificate, key);
  X509_sign(certificate, key, EVP_sha256());

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, so the PEM is copied before BIO_free.
  const long length = BIO_get_mem_data(bio, &data);
  result.pem.assign(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  // The first call only measures; the second writes into der and advances out.
  const int der_length = i2d_X509(certificate, nullptr);
  result.der.resize(static_cast<std::size_t>(der_length));
  unsigned char* out = result.der.data();
  i2d_X509(certificate, &out);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  // The digest covers the DER encoding; digest_length becomes 20 for SHA-1 and 32 for SHA-256.
  X509_digest(certificate, EVP_sha1(), digest, &digest_length);
  result.sha1 = hex_pairs(digest, digest_length);
  X509_digest(certificate, EVP_sha256(), digest, &digest_length);
  result.sha256 = hex_pairs(digest, digest_length);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return result;
}

}  // namespace pcprep_test
