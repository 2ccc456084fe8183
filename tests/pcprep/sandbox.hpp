// A test's own stand-ins for everything the PC preparation reads or edits: the Windows folder
// (hosts file), APPDATA (Firefox), HOME, XDG_CONFIG_HOME and the registry with its root store,
// all under one temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win_registry.h"

namespace pcprep_test {

class sandbox : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path path(const std::string& relative) const { return root_ / relative; }
  static void write_file(const std::filesystem::path& file, const std::string& bytes);
  static std::string read_file(const std::filesystem::path& file);

  // The Internet Settings key of HKEY_CURRENT_USER, created.
  static const wchar_t* internet_settings();
  void create_internet_settings() const;
  void set_value(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) const;
  void set_text(const wchar_t* name, const std::u16string& text, DWORD type = REG_SZ) const;
  // Type and bytes of a value; none when it does not exist.
  std::optional<std::pair<DWORD, std::vector<BYTE>>> value(const wchar_t* name) const;
  // The text of a REG_SZ value as stored, without its terminator.
  std::optional<std::u16string> text(const wchar_t* name) const;

  // The folder of the first Firefox profile, with profiles.ini naming it.
  std::filesystem::path make_firefox_profile(const std::string& ini_path = "Profiles/abc.default");
  std::filesystem::path root_store() const { return path("registry/certificates/ROOT"); }

  std::filesystem::path root_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<BYTE> utf16_bytes(const std::u16string& text, bool terminator = true);

// A self-signed certificate made for one test.
struct test_certificate {
  std::string pem;
  std::vector<unsigned char> der;
  std::string sha1;    // "AB:CD:..." upper case
  std::string sha256;  // "AB:CD:..." upper case
};
test_certificate make_certificate(const std::string& common_name);

}  // namespace pcprep_test
