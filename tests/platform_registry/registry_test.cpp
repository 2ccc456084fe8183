/*
 * Tests the registry layer against the per-test file store that PlatformRegistry sets up, calling
 * the Windows-style functions and reading the store file's bytes where what was written is the
 * point. Values of each type must survive closing and reopening, and names match without regard to
 * case. Opening, creating, deleting and enumerating report their outcomes through specific error
 * codes. A store that is damaged, unreadable or not a file must refuse changes and keep its
 * contents. Writers in several processes and threads at once must lose no value.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "registry_fixture.hpp"
#include "win_registry.h"

namespace {

using namespace registry_test;

TEST_F(PlatformRegistry, TypedValuesRoundTripAndSurviveReopening) {
  HKEY key = create(HKEY_CURRENT_USER, L"Software\\Vanto Test\\Sub");
  // The data includes its two-byte terminator, so the queried size must equal text.size(): 24
  // bytes for 11 characters.
  const auto text = utf16_bytes(u"a;b;<local>");
  const DWORD number = 0x12345678;
  const BYTE binary[] = {0, 1, 2, 0xFF, '\n', '%'};
  ASSERT_EQ(RegSetValueExW(key, L"ProxyOverride", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  // The tab, '%' and backslash in the name, and the zero, 0xFF, newline and '%' in the data, check
  // that the store keeps any characters.
  ASSERT_EQ(RegSetValueExW(key, L"odd name\t%\\", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
  // A null name sets the key's default value, here with no data.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  HKEY again = nullptr;
  // Names are found without regard to case.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\VANTO TEST\\sub", 0, KEY_READ, &again), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null buffer asks only for the type and the size.
  ASSERT_EQ(RegQueryValueExW(again, L"proxyoverride", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  ASSERT_EQ(size, text.size());
  std::vector<BYTE> read(size);
  // A 4-byte buffer is too small: the call answers ERROR_MORE_DATA and puts the needed size in
  // small.
  DWORD small = 4;
  EXPECT_EQ(RegQueryValueExW(again, L"ProxyOverride", nullptr, &type, read.data(), &small), ERROR_MORE_DATA);
  EXPECT_EQ(small, text.size());
  ASSERT_EQ(RegQueryValueExW(again, L"ProxyOverride", nullptr, &type, read.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, text);

  DWORD read_number = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExW(again, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&read_number), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read_number, number);

  BYTE read_binary[16] = {};
  size = sizeof read_binary;
  ASSERT_EQ(RegQueryValueExW(again, L"odd name\t%\\", nullptr, &type, read_binary, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof binary);
  EXPECT_EQ(std::memcmp(read_binary, binary, sizeof binary), 0);

  // The empty name reaches the default value set above with a null name, which holds 0 bytes.
  size = 8;
  EXPECT_EQ(RegQueryValueExW(again, L"", nullptr, &type, read_binary, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(RegQueryValueExW(again, L"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // A key opened for reading refuses writes.
  EXPECT_EQ(RegSetValueExW(again, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  // The second close finds the handle already gone.
  EXPECT_EQ(RegCloseKey(again), ERROR_INVALID_HANDLE);
}

TEST_F(PlatformRegistry, OpenAndCreateReportWhatExists) {
  HKEY key = nullptr;
  // A failed open leaves the output handle null.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{none}", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{x}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // "{X}" differs from "{x}" only in case, so it finds the key created above and the disposition
  // reports it as opened.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{X}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // An empty subkey opens a second, independent handle to the same key.
  HKEY duplicate = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, nullptr, 0, KEY_ALL_ACCESS, &duplicate), ERROR_SUCCESS);
  RegCloseKey(key);
  const DWORD one = 1;
  // The duplicate still writes after the handle it came from is closed.
  EXPECT_EQ(RegSetValueExW(duplicate, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  RegCloseKey(duplicate);
  // The hives are separate: the class key is not under HKEY_CURRENT_USER.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"CLSID\\{x}", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(PlatformRegistry, DeletingValuesKeysAndTrees) {
  HKEY parent = create(HKEY_CURRENT_USER, L"A");
  RegCloseKey(create(HKEY_CURRENT_USER, L"A\\B\\C"));
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(parent, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  // Value names also match without regard to case, so deleting "V" removes "v" and the second
  // delete finds nothing.
  EXPECT_EQ(RegDeleteValueW(parent, L"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(parent, L"v"), ERROR_FILE_NOT_FOUND);

  // A key with subkeys is not deleted by RegDeleteKeyW, only by RegDeleteTreeW.
  EXPECT_EQ(RegDeleteKeyW(parent, L"B"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  ASSERT_EQ(RegOpenKeyExW(parent, L"B", 0, KEY_ALL_ACCESS, &child), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(parent, L"B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(parent, L"B"), ERROR_FILE_NOT_FOUND);
  // A handle whose key was deleted reports it.
  EXPECT_EQ(RegSetValueExW(child, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_KEY_DELETED);
  RegCloseKey(child);

  RegCloseKey(create(HKEY_CURRENT_USER, L"A\\Leaf"));
  // RegDeleteKeyW also takes a path of several levels. With B and Leaf gone, A has no subkey at
  // index 0.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"A\\Leaf"), ERROR_SUCCESS);
  wchar_t name[64];
  DWORD size = 64;
  EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // An empty name is refused, so a root cannot be deleted this way.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_INVALID_PARAMETER);
  RegCloseKey(parent);
}

TEST_F(PlatformRegistry, EnumeratesSubkeysWithTheirOwnCase) {
  // Beta is created first, yet alpha comes back first: the expected order ignores case and
  // creation order, and each name keeps the case it was created with.
  RegCloseKey(create(HKEY_LOCAL_MACHINE, L"Root\\Beta"));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, L"Root\\alpha"));
  HKEY root = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Root", 0, KEY_READ, &root), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD size = 256;
    if (RegEnumKeyExW(root, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // size comes back as the name's length without its terminator, so the string is built from
    // exactly those characters.
    names.emplace_back(name, size);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"alpha", L"Beta"}));
  wchar_t tiny[3];
  DWORD size = 3;
  // A 3-character buffer cannot hold "alpha" and its terminator.
  EXPECT_EQ(RegEnumKeyExW(root, 0, tiny, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(root);
}

TEST_F(PlatformRegistry, ACorruptFileIsReportedNotOverwritten) {
  RegCloseKey(create(HKEY_CURRENT_USER, L"Kept"));
  { std::ofstream(folder_ / "registry.txt") << "garbage\n"; }
  HKEY key = nullptr;
  // Once the store holds a line that does not parse, a change is refused with ERROR_BADDB, and the
  // file is not replaced by a new store.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BADDB);
  std::ifstream in(folder_ / "registry.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "garbage");
}

// A store that exists but cannot be read is no empty registry: every change is refused, and the
// file keeps every key it holds. Mode 000 does not keep the superuser out, so a test run as root
// makes its changes from a child that has dropped to an ordinary user.
TEST_F(PlatformRegistry, AnUnreadableStoreRefusesEveryChangeAndStaysAsItIs) {
  HKEY kept = create(HKEY_CURRENT_USER, L"Kept");
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(kept, L"One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  const std::filesystem::path store = folder_ / "registry.txt";
  const std::string before = file_bytes(store);
  // The key is already in the file, so comparing bytes afterwards shows whether it was lost.
  ASSERT_NE(before.find("Kept"), std::string::npos);

  // The user and group the child takes on when the test runs as root.
  constexpr uid_t nobody = 65534;
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    // Handing the folder, the store and the lock file to that user leaves the 000 mode as the only
    // thing that can refuse the child.
    for (const auto& path : {folder_, store, folder_ / ".lock"}) ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
  }
  std::filesystem::permissions(store, std::filesystem::perms::none);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 100 marks a failed drop of rights; the five-bit mask below reaches at most 31, so the two
    // cannot be confused.
    if (as_root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(100);
    int wrong = 0;
    HKEY created = nullptr, opened = nullptr;
    const DWORD two = 2;
    // The handle `kept`, opened before the fork, is used here by the child. The open for reading
    // is refused as well.
    const LSTATUS results[] = {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
        RegSetValueExW(kept, L"Two", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
        RegDeleteValueW(kept, L"One"),
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Kept"),
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Kept", 0, KEY_READ, &opened)};
    // Sets bit i for each call that answers anything else; for example, 5 would mean the create
    // and the value delete.
    for (std::size_t i = 0; i < std::size(results); ++i)
      if (results[i] != ERROR_ACCESS_DENIED) wrong |= 1 << i;
    ::_exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a bit for every call that did not answer ERROR_ACCESS_DENIED";

  // The mode is restored before reading, and the bytes must equal those taken before the child
  // ran.
  std::filesystem::permissions(store, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(file_bytes(store), before);
  RegCloseKey(kept);
}

// A store that is no file at all is refused the same way, with the error for an unreadable one.
TEST_F(PlatformRegistry, AStoreThatIsNoFileIsRefusedNotReplaced) {
  // Turns the store's path into a folder holding a file. Creating a key must answer ERROR_CANTREAD
  // and leave that file as it was.
  std::filesystem::create_directory(folder_ / "registry.txt");
  std::ofstream(folder_ / "registry.txt" / "inside") << "kept";
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_CANTREAD);
  EXPECT_EQ(file_bytes(folder_ / "registry.txt" / "inside"), "kept");
}

// Writers in several processes and threads at once lose no update.
TEST_F(PlatformRegistry, ConcurrentWritersLoseNothing) {
  // 4 processes of 4 threads each write 10 values, 160 names of the form process.thread.index
  // under one shared key.
  constexpr int processes = 4, threads = 4, values = 10;
  auto write_values = [](int writer) {
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread)
      workers.emplace_back([writer, thread] {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
          return;
        for (int i = 0; i < values; ++i) {
          const std::wstring name = std::to_wstring(writer) + L"." + std::to_wstring(thread) + L"." + std::to_wstring(i);
          const DWORD value = static_cast<DWORD>(i);
          RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        }
        RegCloseKey(key);
      });
    for (auto& worker : workers) worker.join();
  };
  std::vector<pid_t> children;
  // p starts at 1 because the parent writes as writer 0 after starting three children.
  for (int p = 1; p < processes; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      write_values(p);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  write_values(0);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (int p = 0; p < processes; ++p)
    for (int t = 0; t < threads; ++t)
      for (int i = 0; i < values; ++i) {
        const std::wstring name = std::to_wstring(p) + L"." + std::to_wstring(t) + L"." + std::to_wstring(i);
        // value starts at 99, which none of the written values 0..9 equals, so a query that did
        // not fill it fails the comparison.
        DWORD value = 99, size = 4, type = 0;
        ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS)
            << p << "." << t << "." << i;
        EXPECT_EQ(value, static_cast<DWORD>(i));
      }
  RegCloseKey(key);
}

}  // namespace
