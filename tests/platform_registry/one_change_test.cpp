// Several calls as one change of the store, as a library's registration makes them: readers in
// any process see the store before or after, never in between.
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include "registry_change.h"
#include "registry_fixture.hpp"

namespace {

using namespace registry_test;

const wchar_t class_key[] = L"Software\\Classes\\CLSID\\{5E1F0C2A-7B1D-4C1E-9A70-2D3B4C5D6E7F}";
const wchar_t server_key[] = L"Software\\Classes\\CLSID\\{5E1F0C2A-7B1D-4C1E-9A70-2D3B4C5D6E7F}\\InprocServer32";

// The class key replaced whole, as a registration script replaces it.
bool register_class(const std::u16string& library) {
  if (const LSTATUS deleted = RegDeleteTreeW(HKEY_CURRENT_USER, class_key);
      deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
    return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, server_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const auto data = utf16_bytes(library);
  const LSTATUS set = RegSetValueExW(key, nullptr, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

// The library registered for the class; empty when there is none.
std::u16string registered_library() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, server_key, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t data[64] = {};
  DWORD size = sizeof data - sizeof(char16_t);
  const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(data) : std::u16string();
}

ino_t inode(const std::filesystem::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_ino;
}

TEST_F(PlatformRegistry, AReaderInAnotherProcessNeverSeesTheClassMissing) {
  ASSERT_TRUE(register_class(u"/lib/first.so"));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Reads until the writer closes the pipe; the exit status counts the misses (at most 255).
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    int misses = 0, reads = 0;
    char byte = 0;
    while (::read(ends[0], &byte, 1) != 0) {
      if (registered_library().empty() && misses < 255) ++misses;
      ++reads;
    }
    ::_exit(reads == 0 ? 255 : misses);
  }
  ::close(ends[0]);
  for (int round = 0; round < 40; ++round) {
    const std::u16string library = round % 2 ? u"/lib/first.so" : u"/lib/second.so";
    ASSERT_EQ(vtpad_registry::as_one_change([&] { return register_class(library); }), ERROR_SUCCESS) << round;
  }
  ::close(ends[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "lookups that found no class (255: none was made)";
}

TEST_F(PlatformRegistry, OneChangeKeepsAllOrNothingAndWritesOnlyADifference) {
  ASSERT_TRUE(register_class(u"/lib/first.so"));
  const std::string before = file_bytes(store());
  const ino_t written = inode(store());

  // Steps that fail leave nothing of what they did.
  EXPECT_EQ(vtpad_registry::as_one_change([] {
              register_class(u"/lib/second.so");
              return false;
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(file_bytes(store()), before);

  // Deleting the class and writing it again as it was changes nothing: the file is not written.
  EXPECT_EQ(vtpad_registry::as_one_change([] { return register_class(u"/lib/first.so"); }), ERROR_SUCCESS);
  EXPECT_EQ(inode(store()), written);

  // Inside the change its own thread sees it, other threads see the store as it was; a change
  // begun inside joins the one under way.
  std::u16string inside, elsewhere;
  EXPECT_EQ(vtpad_registry::as_one_change([&] {
              EXPECT_EQ(vtpad_registry::as_one_change([] { return register_class(u"/lib/second.so"); }),
                        ERROR_SUCCESS);
              inside = registered_library();
              std::thread([&] { elsewhere = registered_library(); }).join();
              return true;
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(inside, u"/lib/second.so");
  EXPECT_EQ(elsewhere, u"/lib/first.so");
  EXPECT_EQ(registered_library(), u"/lib/second.so");
}

}  // namespace
