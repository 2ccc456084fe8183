// The signature library and the control registered by the registration tool, as scripts/run
// registers them on every start: registrations at the same time all succeed and no lookup of
// their classes misses; a registry that cannot be written still serves lookups, takes a
// registration that changes nothing and refuses one that would change it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com/signature_com_interfaces.h"
#include "vtpad_activex_interfaces.h"
#include "win_registry.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
const std::string both_libraries = std::string("'") + SIGNATURE_LIBRARY + "' '" + CONTROL_LIBRARY + "'";

struct run_result {
  int status;
  std::string output;
};

// The registration tool with these arguments, its standard error with its output. As root,
// `as_another_user` runs it as the user nobody.
run_result regsvr(const std::string& arguments, bool as_another_user = false) {
  int ends[2];
  if (::pipe(ends) != 0) return {-1, "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::close(ends[0]);
    if (as_another_user && ::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(126);
    const std::string command = std::string("'") + REGSVR_PROGRAM + "' " + arguments;
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::wstring guid_text(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return std::wstring(text, text + 38);
}

// What a container finds for each class: the signature library's through the class lookup
// (which loads the library and asks it for the class factory), the control's registered file.
// Answers the lookups that failed.
std::string lookups_that_miss() {
  std::string missed;
  for (const CLSID* clsid : {&CLSID_SignatureUtilsLib, &CLSID_SignaturePoints}) {
    IClassFactory* factory = nullptr;
    const HRESULT hr =
        CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) missed += "class lookup answered " + std::to_string(hr) + "\n";
    if (factory != nullptr) factory->Release();
  }
  HKEY key = nullptr;
  const std::wstring control = L"CLSID\\" + guid_text(CLSID_VTPadActiveXServer) + L"\\InprocServer32";
  DWORD size = 0;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, control.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS ||
      RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size <= 2)
    missed += "the control's file is not registered\n";
  RegCloseKey(key);
  return missed;
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(std::getenv("VTPAD_TEST_OUTPUT")) + "/registration-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Open to others, as the folders above it are, for the tests that run as another user.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    ::setenv("VTPAD_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    std::error_code ignored;
    fs::permissions(folder_ / "registry", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

// Two starts of scripts/run at once register both libraries at once, and a server that already
// runs looks the classes up meanwhile.
TEST_F(Registration, RegistrationsAtTheSameTimeAllSucceedAndNoLookupMisses) {
  const run_result first = regsvr(both_libraries);
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(lookups_that_miss(), "");

  constexpr int loops = 3, runs = 6;
  std::vector<pid_t> registrars;
  for (int loop = 0; loop < loops; ++loop) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int run = 0; run < runs; ++run) failed += regsvr(both_libraries).status != 0;
      ::_exit(failed);
    }
    registrars.push_back(child);
  }
  int lookups = 0, misses = 0, failed_runs = 0;
  std::string first_miss;
  for (std::size_t running = registrars.size(); running > 0;) {
    const std::string missed = lookups_that_miss();
    ++lookups;
    if (!missed.empty() && misses++ == 0) first_miss = missed;
    for (pid_t& registrar : registrars) {
      int status = 0;
      if (registrar > 0 && ::waitpid(registrar, &status, WNOHANG) == registrar) {
        failed_runs += WIFEXITED(status) ? WEXITSTATUS(status) : runs;
        registrar = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(failed_runs, 0) << "of " << loops * runs << " registrations";
  EXPECT_EQ(misses, 0) << "of " << lookups << " lookups, the first: " << first_miss;
}

// A registry that cannot be written: a folder of mode 0555 without a lock file (as root, seen
// by the user nobody, whom the modes bind).
TEST_F(Registration, ARegistryThatCannotBeWrittenServesLookupsAndRefusesChanges) {
  const run_result first = regsvr(both_libraries);
  ASSERT_EQ(first.status, 0) << first.output;
  const fs::path registry = folder_ / "registry";
  const std::string before = file_bytes(registry / "registry.txt");
  fs::remove(registry / ".lock");
  ASSERT_EQ(::chmod((registry / "registry.txt").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(registry.c_str(), 0555), 0);

  // Registering again changes nothing, so there is nothing to write.
  const run_result again = regsvr(both_libraries, true);
  EXPECT_EQ(again.status, 0) << again.output;

  const pid_t looker = ::fork();
  ASSERT_GE(looker, 0);
  if (looker == 0) {
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(2);
    ::_exit(lookups_that_miss().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(looker, &status, 0), looker);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the classes were not found";

  const run_result removed = regsvr("-u " + both_libraries, true);
  EXPECT_EQ(removed.status, 1) << removed.output;
  EXPECT_NE(removed.output.find(std::string(SIGNATURE_LIBRARY) + ": DllUnregisterServer failed with 0x80070005"),
            std::string::npos)
      << removed.output;
  EXPECT_NE(removed.output.find(std::string(CONTROL_LIBRARY) + ": DllUnregisterServer failed with 0x80070005"),
            std::string::npos)
      << removed.output;
  EXPECT_EQ(file_bytes(registry / "registry.txt"), before);
  EXPECT_FALSE(fs::exists(registry / ".lock"));
}

}  // namespace
