// A registry of the test's own, in a folder that it removes when it ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "test_folders.hpp"
#include "win_registry.h"

namespace registry_test {

// Encodes text as UTF-16 little-endian bytes and adds a two-byte zero, the form the REG_SZ data
// takes here; u"ab" gives six bytes.
inline std::vector<BYTE> utf16_bytes(std::u16string_view text) {
  std::vector<BYTE> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `body` in a child process and answers what it reported ("" when all went as it should).
inline std::string in_child(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe for the child";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(ends[0]);
    const std::string report = body();
    // write may take the report in pieces, so it loops until all is written; on an error the rest
    // is dropped.
    for (std::size_t written = 0; written < report.size();) {
      const ssize_t n = ::write(ends[1], report.data() + written, report.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string report;
  char buffer[512];
  // read returns 0 only once the child's end is closed at its exit, so the report is whole before
  // waitpid.
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A crash or a nonzero exit adds its own note, so a child that died inside `body` never reads as
  // success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "the child ended abnormally";
  return report;
}

class PlatformRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test_support::fresh_folder("registry");
    ASSERT_FALSE(folder_.empty());
    ::setenv("VTPAD_REGISTRY_DIR", folder_.c_str(), 1);
  }
  // The folder gets full owner rights before removal, so remove_all can go through it even if a
  // test changed its mode. Errors are ignored.
  void TearDown() override {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  // A failure is recorded, but the test goes on with a null handle.
  HKEY create(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }

  std::filesystem::path store() const { return folder_ / "registry.txt"; }

  // Moves the store with its lock file into `folder`, which the test then removes instead.
  void move_to(const std::filesystem::path& folder) {
    // Copies each entry and then deletes the old folder. folder_ and VTPAD_REGISTRY_DIR are
    // updated so that later calls and TearDown use the new place.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      std::filesystem::copy(entry.path(), folder / entry.path().filename());
    std::filesystem::remove_all(folder_);
    folder_ = folder;
    ::setenv("VTPAD_REGISTRY_DIR", folder_.c_str(), 1);
  }

  std::filesystem::path folder_;
};

}  // namespace registry_test
