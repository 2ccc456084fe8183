// The file behind the registry on the disks and with the names it meets: a store that cannot
// be written is still read, a name it cannot hold is refused, and a file cut short is refused
// rather than taken for a smaller registry.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "registry_change.h"
#include "registry_fixture.hpp"

namespace {

using namespace registry_test;

constexpr uid_t nobody = 65534;
const DWORD one = 1, two = 2;

const BYTE* bytes_of(const DWORD& value) { return reinterpret_cast<const BYTE*>(&value); }

// Every call that reads answers as on any store; every call that would change the store
// answers `write_error`, and one that changes nothing succeeds. Answers what was otherwise.
std::string reads_and_refused_writes(LSTATUS write_error) {
  std::string report;
  auto expect = [&](const char* call, LSTATUS got, LSTATUS wanted) {
    if (got != wanted) report += std::string(call) + " answered " + std::to_string(got) + ", not " + std::to_string(wanted) + "\n";
  };
  HKEY kept = nullptr, software = nullptr, again = nullptr, created = nullptr;
  expect("RegOpenKeyExW", RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kept", 0, KEY_ALL_ACCESS, &kept), 0);
  DWORD value = 0, size = sizeof value, type = 0;
  expect("RegQueryValueExW", RegQueryValueExW(kept, L"One", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), 0);
  if (value != one) report += "the value read is " + std::to_string(value) + "\n";
  expect("RegOpenKeyExW of its parent", RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &software), 0);
  wchar_t name[16] = {};
  DWORD length = 16;
  expect("RegEnumKeyExW", RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
  if (std::wstring(name) != L"Kept") report += "the subkey listed is not Kept\n";
  DWORD disposition = 0;
  expect("RegCreateKeyExW of a key that exists",
         RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                         &disposition),
         0);
  expect("RegSetValueExW of the value it holds", RegSetValueExW(kept, L"One", 0, REG_DWORD, bytes_of(one), 4), 0);
  expect("a change that deletes a key and writes it again as it was", vtpad_registry::as_one_change([] {
           HKEY key = nullptr;
           RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kept");
           RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
           RegSetValueExW(key, L"One", 0, REG_DWORD, bytes_of(one), 4);
           RegCloseKey(key);
           return true;
         }),
         0);

  expect("RegSetValueExW of a new value", RegSetValueExW(kept, L"Two", 0, REG_DWORD, bytes_of(two), 4), write_error);
  expect("RegCreateKeyExW of a new key",
         RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                         nullptr),
         write_error);
  expect("RegDeleteValueW", RegDeleteValueW(kept, L"One"), write_error);
  expect("RegDeleteTreeW", RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kept"), write_error);
  expect("a change that adds a key", vtpad_registry::as_one_change([] {
           HKEY key = nullptr;
           RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
           RegCloseKey(key);
           return true;
         }),
         write_error);
  for (HKEY key : {kept, software, again}) RegCloseKey(key);
  return report;
}

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class PlatformRegistryReadOnly : public PlatformRegistry {
 protected:
  void SetUp() override {
    PlatformRegistry::SetUp();
    HKEY kept = create(HKEY_CURRENT_USER, L"Software\\Kept");
    ASSERT_EQ(RegSetValueExW(kept, L"One", 0, REG_DWORD, bytes_of(one), 4), ERROR_SUCCESS);
    RegCloseKey(kept);
  }

  // Runs the calls in a child that `arrange` has put before a store it cannot write; the store
  // stays as it was. A child that cannot be arranged skips the test, saying why.
  void check(const std::function<std::string()>& arrange, LSTATUS write_error) {
    const std::string before = file_bytes(store());
    const std::string report = in_child([&] {
      const std::string refused = arrange();
      return refused.empty() ? reads_and_refused_writes(write_error) : "skip: " + refused;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "");
    EXPECT_EQ(file_bytes(store()), before);
  }
};

// Another user's store, readable by all: a folder of mode 0555 without a lock file, the file
// 0644. As root the child becomes the user nobody, whom the modes bind; anyone else is bound
// by them already. Nobody must reach the folder, which the build's may not let him.
TEST_F(PlatformRegistryReadOnly, AnotherUsersFolderIsReadAndRefusesChanges) {
  if (::geteuid() == 0) {
    const std::filesystem::path reachable = test_support::fresh_folder_reachable_by(nobody, "registry");
    if (reachable.empty()) GTEST_SKIP() << "no folder here that the user nobody can reach";
    move_to(reachable);
  }
  std::filesystem::remove(folder_ / ".lock");
  ASSERT_EQ(::chmod(store().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
  check(
      [] {
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) return reason("cannot become nobody");
        return std::string();
      },
      ERROR_ACCESS_DENIED);
  EXPECT_FALSE(std::filesystem::exists(folder_ / ".lock"));
}

// A read-only file system holding the store and its lock file: the child mounts the folder
// read-only over itself, in a mount namespace of its own.
TEST_F(PlatformRegistryReadOnly, AReadOnlyFileSystemIsReadAndRefusesChanges) {
  ASSERT_TRUE(std::filesystem::exists(folder_ / ".lock"));
  const std::string folder = folder_.string();
  check(
      [&] {
        if (::unshare(CLONE_NEWNS) != 0) return reason("no mount namespace of its own");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
          return reason("cannot mount the folder read-only");
        return std::string();
      },
      ERROR_WRITE_PROTECT);
}

// A name of the platform is UTF-16: a unit beyond U+10FFFF cannot be in one, and one that the
// file cannot hold would make the whole store unreadable once written.
TEST_F(PlatformRegistry, ANameNoUtf16TextHoldsIsRefusedAndTheStoreStaysUsable) {
  HKEY kept = create(HKEY_CURRENT_USER, L"Kept");
  for (const wchar_t unit : {static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0x200000),
                             static_cast<wchar_t>(0x7FFFFFFF), static_cast<wchar_t>(-1)}) {
    SCOPED_TRACE(static_cast<uint32_t>(unit));
    const std::wstring name = std::wstring(L"a") + unit;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (L"Kept\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegSetValueExW(kept, name.c_str(), 0, REG_DWORD, bytes_of(one), 4), ERROR_INVALID_PARAMETER);
  }
  // A lone surrogate is a UTF-16 unit like any other: it is kept as it stands.
  const wchar_t lone[] = {L'b', static_cast<wchar_t>(0xD800), 0};
  ASSERT_EQ(RegSetValueExW(kept, lone, 0, REG_DWORD, bytes_of(two), 4), ERROR_SUCCESS);
  RegCloseKey(kept);

  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Kept", 0, KEY_ALL_ACCESS, &again), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(again, lone, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, two);
  RegCloseKey(again);
  RegCloseKey(create(HKEY_CURRENT_USER, L"Kept\\Sub"));
}

// Wherever the file is cut, the registry it held is not taken for the part that is left: every
// call answers ERROR_BADDB and the file stays as it is until someone repairs it.
TEST_F(PlatformRegistry, AStoreCutShortIsRefusedAndNeverRewritten) {
  HKEY key = create(HKEY_CURRENT_USER, L"Software\\Vanto\\Settings");
  const auto text = utf16_bytes(u"a;b;<local>");
  ASSERT_EQ(RegSetValueExW(key, L"ProxyOverride", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, bytes_of(two), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  RegCloseKey(create(HKEY_CLASSES_ROOT, L"CLSID\\{5E1F0C2A-7B1D-4C1E-9A70-2D3B4C5D6E7F}\\InprocServer32"));
  RegCloseKey(create(HKEY_CLASSES_ROOT, L"TypeLib"));
  const std::string whole = file_bytes(store());

  std::vector<std::size_t> taken_as_whole;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    { std::ofstream(store(), std::ios::binary | std::ios::trunc) << cut; }
    HKEY opened = nullptr, created = nullptr;
    const LSTATUS read = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &opened);
    const LSTATUS written =
        RegCreateKeyExW(HKEY_CURRENT_USER, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr);
    if (read != ERROR_BADDB || written != ERROR_BADDB || file_bytes(store()) != cut) taken_as_whole.push_back(length);
    RegCloseKey(opened);
    RegCloseKey(created);
  }
  EXPECT_TRUE(taken_as_whole.empty()) << taken_as_whole.size() << " of " << whole.size()
                                      << " cuts were taken as a whole store, the first at byte "
                                      << (taken_as_whole.empty() ? 0 : taken_as_whole.front());
}

// A store written before the file closed with a line of its own is read when its last line is
// whole; its next change writes it with the closing line.
TEST_F(PlatformRegistry, AStoreOfTheFirstVersionIsReadAndClosedByItsNextChange) {
  const std::string first_version =
      "vtpad-registry 1\nK HKEY_CURRENT_USER\\Software\\Old\nV 1 :Name =41000000\n";
  { std::ofstream(store(), std::ios::binary) << first_version; }
  HKEY old = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Old", 0, KEY_ALL_ACCESS, &old), ERROR_SUCCESS);
  char16_t name[8] = {};
  DWORD size = sizeof name;
  ASSERT_EQ(RegQueryValueExW(old, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"A");
  ASSERT_EQ(RegSetValueExW(old, L"Count", 0, REG_DWORD, bytes_of(one), 4), ERROR_SUCCESS);
  RegCloseKey(old);
  const std::string upgraded = file_bytes(store());
  EXPECT_TRUE(upgraded.starts_with("vtpad-registry 2\n")) << upgraded;
  EXPECT_TRUE(upgraded.ends_with("\nend\n")) << upgraded;
  EXPECT_NE(upgraded.find("V 1 :Name =41000000\n"), std::string::npos) << upgraded;

  // One cut inside a line is refused like any other.
  const std::string cut = first_version.substr(0, first_version.size() - 3);
  { std::ofstream(store(), std::ios::binary | std::ios::trunc) << cut; }
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Old", 0, KEY_READ, &old), ERROR_BADDB);
  EXPECT_EQ(file_bytes(store()), cut);
}

}  // namespace
