#include "pcprep/firefox_overrides.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "pcprep/certificate_fingerprint.hpp"
#include "pcprep/firefox_profile.hpp"
#include "pcprep/native_path.hpp"
#include "pcprep/text_lines.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr const char* header_lines[] = {"# PSM Certificate Override Settings file",
                                        "# This is a generated file!  Do not edit."};
constexpr const char* sha256_oid = "OID.2.16.840.1.101.3.4.2.1";
// The exception covers a name mismatch and an untrusted issuer.
constexpr const char* override_bits = "MU";

struct override_file {
  std::string path;
  std::string fingerprint;
};

// The exception file and the certificate's fingerprint; false (traced) when either is missing.
bool locate(const tstring& certificate_path, const wchar_t* operation, override_file& file) {
  tstring profile;
  utilities::get_mozilla_firefox_security_database(profile);
  if (profile.empty()) {
    utilities::trace(operation, L": no Firefox profile");
    return false;
  }
  tstring fingerprint;
  get_certificate_fingerprint_sha256(certificate_path, fingerprint);
  if (fingerprint.empty()) {
    utilities::trace(operation, L": no fingerprint of certificate ", certificate_path);
    return false;
  }
  file.path = utilities::native_path(profile + L"\\cert_override.txt");
  file.fingerprint = utilities::to_utf8(fingerprint);
  return true;
}

std::string exception_line(const tstring& host, const tstring& port, const std::string& fingerprint,
                           const std::string& database_key) {
  return utilities::to_utf8(host) + ":" + utilities::to_utf8(port) + "\t" + sha256_oid + "\t" + fingerprint + "\t" +
         override_bits + "\t" + database_key;
}

}  // namespace

void add_firefox_certificate_override(const tstring& port, const tstring& certificate_path, const tstring& host) {
  const wchar_t* operation = L"add_firefox_certificate_override";
  override_file file;
  if (!locate(certificate_path, operation, file)) return;
  tstring database_key;
  get_certificate_database_key(certificate_path, database_key);
  if (database_key.empty()) {
    utilities::trace(operation, L": no database key of certificate ", certificate_path);
    return;
  }
  utilities::text_lines existing = utilities::read_text_lines(file.path);
  // Only a file that does not exist is made anew: one that exists but cannot be read is
  // Firefox's, and replacing it would lose every exception in it.
  if (existing.failure == utilities::read_failure::missing) {
    existing.lines.assign(std::begin(header_lines), std::end(header_lines));
    existing.failure.reset();
  }
  if (existing.failure) {
    utilities::trace(operation, L": cannot read ", file.path);
    return;
  }
  existing.lines.push_back(exception_line(host, port, file.fingerprint, utilities::to_utf8(database_key)));
  if (!utilities::replace_text_lines(file.path, existing.lines))
    utilities::trace(operation, L": cannot write ", file.path);
}

void remove_firefox_certificate_overrides(const tstring& certificate_path) {
  const wchar_t* operation = L"remove_firefox_certificate_overrides";
  override_file file;
  if (!locate(certificate_path, operation, file)) return;
  utilities::text_lines existing = utilities::read_text_lines(file.path);
  if (existing.failure) {
    utilities::trace(operation, L": cannot read ", file.path);
    return;
  }
  const auto removed = std::erase_if(existing.lines, [&file](const std::string& line) {
    return line.find(file.fingerprint) != std::string::npos;
  });
  // Nothing of ours in the file: leave Firefox's file untouched.
  if (removed == 0) return;
  if (!utilities::replace_text_lines(file.path, existing.lines))
    utilities::trace(operation, L": cannot write ", file.path);
}

}  // namespace websocket::applications::vtpadserver
