// regsvr as a user runs it: each library registers itself in the registry the environment names,
// -u removes it again, and whatever goes wrong is said with the library's path and an exit
// status other than 0.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "win_registry.h"

namespace {

namespace fs = std::filesystem;

const std::wstring server_key = L"CLSID\\{5E1F0C2A-7B1D-4C1E-9A70-2D3B4C5D6E7F}\\InprocServer32";

struct run_result {
  int status;
  std::string output;  // standard output and standard error
};

class regsvr_tool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vtpad-regsvr-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ::setenv("VTPAD_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    ::unsetenv("REGSVR_TEST_REFUSE");
    fs::remove_all(folder_);
  }

  // The tool in the given working folder, with the test's environment.
  static run_result run(const std::string& arguments, const fs::path& working_folder = fs::current_path()) {
    const std::string command =
        "cd '" + working_folder.string() + "' && '" + std::string(REGSVR_PROGRAM) + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "cannot start"};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  static std::string quoted(const std::string& path) { return "'" + path + "'"; }

  // The file registered for the test server's class; empty when none is.
  static std::u16string registered_file() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, server_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char16_t data[1024] = {};
    DWORD type = 0;
    DWORD size = sizeof data - sizeof(char16_t);
    const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::u16string(data) : std::u16string();
  }

  static std::u16string utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

  fs::path folder_;
};

TEST_F(regsvr_tool, registers_and_unregisters_a_library_by_path) {
  const run_result added = run(quoted(REGSVR_TEST_SERVER));
  EXPECT_EQ(added.status, 0) << added.output;
  EXPECT_EQ(added.output, "regsvr: registered " + std::string(REGSVR_TEST_SERVER) + "\n");
  EXPECT_EQ(registered_file(), utf16(REGSVR_TEST_SERVER));

  const run_result removed = run("-u " + quoted(REGSVR_TEST_SERVER));
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(removed.output, "regsvr: unregistered " + std::string(REGSVR_TEST_SERVER) + "\n");
  EXPECT_EQ(registered_file(), u"");
}

// What the registry records is where the library is, whatever folder the tool was started in.
TEST_F(regsvr_tool, a_relative_path_is_registered_as_the_full_path) {
  const fs::path library(REGSVR_TEST_SERVER);
  const run_result added = run(quoted(library.filename().string()), library.parent_path());
  EXPECT_EQ(added.status, 0) << added.output;
  EXPECT_EQ(registered_file(), utf16(library.string()));
}

TEST_F(regsvr_tool, failures_name_the_library_and_the_reason) {
  ::setenv("REGSVR_TEST_REFUSE", "1", 1);
  const std::string missing = (folder_ / "libmissing.so").string();
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {quoted(REGSVR_TEST_SERVER), std::string(REGSVR_TEST_SERVER) + ": DllRegisterServer failed with 0x8000FFFF"},
      {"-u " + quoted(REGSVR_TEST_SERVER),
       std::string(REGSVR_TEST_SERVER) + ": DllUnregisterServer failed with 0x8000FFFF"},
      {quoted(REGSVR_TEST_PLAIN),
       std::string(REGSVR_TEST_PLAIN) + ": registers nothing of its own (it has no DllRegisterServer)"},
      {quoted(missing), missing + ": no such library"},
      {quoted(folder_.string()), folder_.string() + ": no such library"},
  };
  for (const auto& [arguments, message] : cases) {
    const run_result result = run(arguments);
    EXPECT_EQ(result.status, 1) << arguments << ": " << result.output;
    EXPECT_NE(result.output.find("regsvr: " + message), std::string::npos) << arguments << ": " << result.output;
  }
  EXPECT_EQ(registered_file(), u"");
}

// One library that fails does not keep the others from being registered.
TEST_F(regsvr_tool, every_library_named_is_tried) {
  const run_result result = run(quoted(REGSVR_TEST_PLAIN) + " " + quoted(REGSVR_TEST_SERVER));
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(registered_file(), utf16(REGSVR_TEST_SERVER));
}

TEST_F(regsvr_tool, a_wrong_command_line_shows_the_usage) {
  for (const char* arguments : {"", "-u", "-x lib.so"}) {
    const run_result result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_NE(result.output.find("usage: regsvr [-u] LIBRARY..."), std::string::npos) << arguments;
  }
}

}  // namespace
