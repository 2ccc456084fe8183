// The signature library and the control registered by the registration tool, as scripts/run
// registers them on every start: registrations at the same time all succeed and no lookup of
// their classes misses; a registry that cannot be written still serves lookups, takes a
// registration that changes nothing and refuses one that would change it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com/signature_com_interfaces.h"
#include "test_folders.hpp"
#include "vtpad_activex_interfaces.h"
#include "win_registry.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The registration tool and the two libraries, where the build made them or in a copy of its
// program folder (the libraries find what they link beside themselves).
struct programs {
  fs::path regsvr = REGSVR_PROGRAM;
  fs::path signature_library = SIGNATURE_LIBRARY;
  fs::path control_library = CONTROL_LIBRARY;

  std::string both_libraries() const { return quoted(signature_library) + " " + quoted(control_library); }
};

// Copies the build's programs into `folder`: linked where the file system allows, else copied.
programs copy_programs(const fs::path& folder) {
  const programs built;
  for (const auto& entry : fs::directory_iterator(built.regsvr.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name != built.regsvr.filename() && !(name.starts_with("lib") && name.ends_with(".so"))) continue;
    std::error_code not_linked;
    fs::create_hard_link(entry.path(), folder / name, not_linked);
    if (not_linked) fs::copy_file(entry.path(), folder / name);
  }
  return {folder / built.regsvr.filename(), folder / built.signature_library.filename(),
          folder / built.control_library.filename()};
}

struct run_result {
  int status;
  std::string output;
};

// The registration tool with these arguments, its standard error with its output. As root,
// `as_another_user` runs it as the user nobody.
run_result regsvr(const programs& tool, const std::string& arguments, bool as_another_user = false) {
  int ends[2];
  if (::pipe(ends) != 0) return {-1, "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::close(ends[0]);
    if (as_another_user && ::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(126);
    const std::string command = quoted(tool.regsvr) + " " + arguments;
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

// The file registered for the class, as a container finds it; empty when there is none.
fs::path registered_file(REFCLSID clsid) {
  HKEY key = nullptr;
  const std::wstring name = L"CLSID\\" + guid_text(clsid) + L"\\InprocServer32";
  char16_t text[4096] = {};
  DWORD size = sizeof text - sizeof text[0];
  const bool found = RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
                     RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) ==
                         ERROR_SUCCESS;
  RegCloseKey(key);
  if (!found) return {};
  std::u16string units(text);
  std::string path;
  for (char16_t unit : units) path += static_cast<char>(unit);  // the build's paths are ASCII
  return fs::weakly_canonical(path);
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = test_support::fresh_folder("registration");
    ASSERT_FALSE(folder.empty());
    use_folder(folder);
  }
  void TearDown() override {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    remove_folder();
  }

  // The registry lies in `folder`, which the test removes when it ends.
  void use_folder(const fs::path& folder) {
    remove_folder();
    folder_ = folder;
    ::setenv("VTPAD_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
  }

  // A copy of the build's programs in a folder of the test's own named `name`.
  programs copy_here(const std::string& name) {
    fs::create_directory(folder_ / name);
    return copy_programs(folder_ / name);
  }

  fs::path folder_;

 private:
  void remove_folder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::permissions(folder_ / "registry", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
};

// Two starts of scripts/run at once register the libraries at once, and a server that already
// runs looks the classes up meanwhile. Every registration takes its library from the other of two
// copies of the program folder, so each one rewrites the class keys. Each library has a registrar
// of its own, which before every run finds its class as it left it: a writer that wrote a store
// it had read before another's change would have put the other's class back.
TEST_F(Registration, RegistrationsAtTheSameTimeAllSucceedAndNoLookupMisses) {
  const std::array<programs, 2> copies = {copy_here("a"), copy_here("b")};
  const run_result first = regsvr(copies[0], copies[0].both_libraries());
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(lookups_that_miss(), "");

  struct library {
    fs::path programs::*file;
    const CLSID* clsid;
  };
  const std::array<library, 2> libraries = {library{&programs::signature_library, &CLSID_SignatureUtilsLib},
                                            library{&programs::control_library, &CLSID_VTPadActiveXServer}};
  constexpr int runs = 12;
  // The copy that the registration before run `run` took the library from.
  auto registered_before = [&](int run, const library& which) { return fs::weakly_canonical(copies[run % 2].*which.file); };
  std::vector<pid_t> registrars;
  for (const library& which : libraries) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0, lost = 0;
      for (int run = 0; run < runs; ++run) {
        lost += registered_file(*which.clsid) != registered_before(run, which);
        const programs& next = copies[(run + 1) % 2];
        failed += regsvr(next, quoted(next.*which.file)).status != 0;
      }
      ::_exit(std::min(lost, 15) << 4 | std::min(failed, 15));
    }
    registrars.push_back(child);
  }
  int lookups = 0, misses = 0, failed_runs = 0, lost_changes = 0;
  std::string first_miss;
  for (std::size_t running = registrars.size(); running > 0;) {
    const std::string missed = lookups_that_miss();
    ++lookups;
    if (!missed.empty() && misses++ == 0) first_miss = missed;
    for (pid_t& registrar : registrars) {
      int status = 0;
      if (registrar > 0 && ::waitpid(registrar, &status, WNOHANG) == registrar) {
        failed_runs += WIFEXITED(status) ? WEXITSTATUS(status) & 15 : runs;
        lost_changes += WIFEXITED(status) ? WEXITSTATUS(status) >> 4 : runs;
        registrar = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(failed_runs, 0) << "of " << libraries.size() * runs << " registrations";
  EXPECT_EQ(lost_changes, 0) << "registrations found their class put back by another's";
  EXPECT_EQ(misses, 0) << "of " << lookups << " lookups, the first: " << first_miss;
  for (const library& which : libraries) EXPECT_EQ(registered_file(*which.clsid), registered_before(runs, which));
}

// A registry that cannot be written: a folder of mode 0555 without a lock file (as root, seen
// by the user nobody, whom the modes bind).
TEST_F(Registration, ARegistryThatCannotBeWrittenServesLookupsAndRefusesChanges) {
  programs tool;
  if (::geteuid() == 0) {
    // Nobody must reach the registry and the programs, which the build's folder may not let him.
    const fs::path reachable = test_support::fresh_folder_reachable_by(nobody, "registration");
    if (reachable.empty()) GTEST_SKIP() << "no folder here that the user nobody can reach";
    use_folder(reachable);
    tool = copy_here("bin");
  }
  const run_result first = regsvr(tool, tool.both_libraries());
  ASSERT_EQ(first.status, 0) << first.output;
  const fs::path registry = folder_ / "registry";
  const std::string before = file_bytes(registry / "registry.txt");
  fs::remove(registry / ".lock");
  ASSERT_EQ(::chmod((registry / "registry.txt").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(registry.c_str(), 0555), 0);

  // Registering again changes nothing, so there is nothing to write.
  const run_result again = regsvr(tool, tool.both_libraries(), true);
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

  const run_result removed = regsvr(tool, "-u " + tool.both_libraries(), true);
  EXPECT_EQ(removed.status, 1) << removed.output;
  for (const fs::path& library : {tool.signature_library, tool.control_library})
    EXPECT_NE(removed.output.find(library.string() + ": DllUnregisterServer failed with 0x80070005"), std::string::npos)
        << removed.output;
  EXPECT_EQ(file_bytes(registry / "registry.txt"), before);
  EXPECT_FALSE(fs::exists(registry / ".lock"));
}

}  // namespace
