/*
 * Exercises the Win32-style system functions on Linux, comparing them with what the platform
 * itself reports: module paths from /proc/self/exe and dladdr, version records, message texts, the
 * interface language, code-page conversion, name and environment sizes, Base64 and the processor
 * count. Several tests change process-wide state such as environment variables, the control
 * overrides and thread affinity. Each puts that state back at its end so later tests see the
 * defaults.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "system_control.h"
#include "system_processors.h"
#include "win_crypt.h"
#include "win_environment.h"
#include "win_last_error.h"
#include "win_locale.h"
#include "win_module.h"
#include "win_names.h"
#include "win_version.h"

namespace {

// Returns an empty text when GetModuleFileNameW reports zero, so a failure shows up as a mismatch
// in the expectations.
std::wstring module_name(HMODULE module) {
  wchar_t name[4096] = {};
  return GetModuleFileNameW(module, name, 4096) ? name : L"";
}

TEST(PlatformSystem, ModuleFileNameOfTheProgramAndOfALibrary) {
  char exe[4096] = {};
  // readlink writes no terminator; reading at most size-1 bytes into the zeroed array keeps one.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
  const std::wstring program = module_name(nullptr);
  // Comparing the length and the last unit checks the wide path against the narrow one without
  // converting it.
  EXPECT_EQ(program.size(), std::string(exe).size());
  EXPECT_EQ(program.back(), static_cast<wchar_t>(std::string(exe).back()));

  Dl_info info{};
  // Passing dladdr's own address finds the library that defines it, and dli_fbase serves as that
  // library's module handle.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&::dladdr), &info), 0);
  const std::wstring libc = module_name(info.dli_fbase);
  EXPECT_NE(libc.find(L"libc"), std::wstring::npos);
  EXPECT_EQ(libc.front(), L'/');
  // The program's own base gives the program's path, not the name it was started by.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&module_name), &info), 0);
  EXPECT_EQ(module_name(info.dli_fbase), program);
}

TEST(PlatformSystem, ModuleFileNameIsCutToTheBuffer) {
  wchar_t name[8];
  // With a buffer of 8 the name is cut: the result is 8, the error is set, and the last unit is
  // the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, name, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(name[7], L'\0');
}

TEST(PlatformSystem, VersionRecordOfTheProgram) {
  const std::wstring program = module_name(nullptr);
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
  ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), handle, size, block.data()));
  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  // The high word of dwFileVersionMS holds the major part and the low word the minor part, so
  // 0x00030001 means 3.1, and a zero LS means 3.1.0.0.
  EXPECT_EQ(info->dwFileVersionMS, (3u << 16) | 1u);
  EXPECT_EQ(info->dwFileVersionLS, 0u);
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo", &fixed, &length));
  // A record without texts has no translation either.
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &fixed, &length));
}

TEST(PlatformSystem, NoVersionRecordIsAFailureWithAReason) {
  // The three failures have three distinct reasons: no such file, a file with no resource data,
  // and a library without a version resource type.
  EXPECT_EQ(GetFileVersionInfoSizeW(L"/nonexistent/file", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileVersionInfoSizeW(L"/etc/hostname", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&::dladdr), &info), 0);
  EXPECT_EQ(GetFileVersionInfoSizeW(module_name(info.dli_fbase).c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(PlatformSystem, FormatMessageForKnownAndUnknownCodes) {
  wchar_t text[256];
  ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                           0, text, 256, nullptr),
            0u);
  EXPECT_STREQ(text, L"The system cannot find the file specified.\r\n");
  // Code 99999 has no message text, so the result is 0 characters.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, 256, nullptr), 0u);
}

TEST(PlatformSystem, UserInterfaceLanguageFromTheLocaleVariables) {
  // The first variable that is set and not empty decides, and only a "de" prefix gives 0x0407. For
  // example, {"", "", "de"} skips both empty values so LANG gives German, while {"C", …, "de_DE"}
  // stops at "C" and gives 0x0409.
  const struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    LANGID expected;
  } cases[] = {
      {"de_DE.UTF-8", nullptr, nullptr, 0x0407}, {nullptr, "de_AT", "en_US", 0x0407},
      {"", "", "de", 0x0407},                    {"en_GB.UTF-8", "de_DE", "de_DE", 0x0409},
      {nullptr, nullptr, nullptr, 0x0409},       {"C", nullptr, "de_DE", 0x0409},
  };
  auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
  const char* saved[3] = {getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")};
  // setenv may invalidate the pointers getenv returned, so their texts are copied here; `saved`
  // only records which variables were set.
  const std::string kept[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  for (const auto& c : cases) {
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(GetUserDefaultUILanguage(), c.expected);
  }
  // The override wins over the variables, and clearing it with nullopt returns to reading them.
  vtpad_system_control::set_ui_language(0x0407);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0407);
  vtpad_system_control::set_ui_language(std::nullopt);
  set("LC_ALL", saved[0] ? kept[0].c_str() : nullptr);
  set("LC_MESSAGES", saved[1] ? kept[1].c_str() : nullptr);
  set("LANG", saved[2] ? kept[2].c_str() : nullptr);
}

TEST(PlatformSystem, CodePageConversionSizesAndDefaultCharacter) {
  const wchar_t text[] = {L'a', L'\u00e4', static_cast<wchar_t>(0xDC00), L'\u20ac'};
  // A null buffer of size 0 asks for the size: 'a' takes 1, ä takes 2, the lone 0xDC00 becomes '?'
  // for 1, and € takes 3, giving 7.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, nullptr, 0, nullptr, nullptr), 7);
  char out[8] = {};
  BOOL used = 0;
  // Three bytes cannot hold 7, so the call writes nothing useful and returns 0 with
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, out, 8, nullptr, &used), 7);
  EXPECT_EQ(std::string(out, 7), "a\xC3\xA4?\xE2\x82\xAC");
  // `used` reports that the default character was substituted for the lone surrogate.
  EXPECT_TRUE(used);

  // In code page 1252, ä is E4, € is 80 and the surrogate is '?', one byte each.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text, 4, out, 8, nullptr, &used), 4);
  EXPECT_EQ(std::string(out, 4), "a\xE4?\x80");
  wchar_t back[8] = {};
  // The byte 81 comes back as U+0081.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80\xE4\x81", 3, back, 8), 3);
  EXPECT_EQ(std::wstring(back, 3), L"\u20ac\u00e4\u0081");
  // Truncated and overlong UTF-8 become replacement characters, one per bad part.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xE2\x82" "b\xC0\xAF", 6, back, 8), 5);
  EXPECT_EQ(std::wstring(back, 5), L"a\uFFFDb\uFFFD\uFFFD");
}

TEST(PlatformSystem, NamesFollowTheWindowsSizeRules) {
  vtpad_system_control::set_computer_name(L"HOST");
  vtpad_system_control::set_user_name(L"user");
  // Size 2 is too small, so the call fails and sets size to 5, the name plus its terminator. The
  // retry succeeds and leaves 4, which excludes the terminator.
  DWORD size = 2;
  wchar_t buffer[16];
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(size, 4u);
  size = 0;
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(size, 5u);
  // Unlike the computer name, a successful user-name call leaves the size at 5, counting the
  // terminator.
  EXPECT_TRUE(GetUserNameW(buffer, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(buffer, L"user");
  // Clearing both overrides keeps later tests on the real names.
  vtpad_system_control::set_computer_name(std::nullopt);
  vtpad_system_control::set_user_name(std::nullopt);
}

TEST(PlatformSystem, EnvironmentVariableSizes) {
  setenv("VTPAD_SYSTEM_TEST", "abc", 1);
  wchar_t buffer[8];
  // A buffer that is too small gets the size needed including the terminator (4); success gets the
  // length without it (3).
  EXPECT_EQ(GetEnvironmentVariableW(L"VTPAD_SYSTEM_TEST", buffer, 2), 4u);
  EXPECT_EQ(GetEnvironmentVariableW(L"VTPAD_SYSTEM_TEST", buffer, 8), 3u);
  EXPECT_STREQ(buffer, L"abc");
  unsetenv("VTPAD_SYSTEM_TEST");
  EXPECT_EQ(GetEnvironmentVariableW(L"VTPAD_SYSTEM_TEST", buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

// The first call with a null buffer asks for the size and the second writes the text. The size
// from the second call is kept, and the check for L'\0' confirms it counts no terminator.
std::wstring encoded(const std::string& bytes, DWORD flags) {
  DWORD size = 0;
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  EXPECT_TRUE(CryptBinaryToStringW(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size));
  std::wstring text(size, L'\0');
  EXPECT_TRUE(CryptBinaryToStringW(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &size));
  text.resize(size);
  return text;
}

// Uses the same two-call pattern for decoding and fails if either call fails.
bool decoded(const std::wstring& text, std::string& bytes) {
  DWORD size = 0;
  if (!CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            nullptr, nullptr))
    return false;
  bytes.assign(size, '\0');
  return CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr);
}

TEST(PlatformSystem, Base64Rfc4648Vectors) {
  const std::pair<std::string, std::wstring> vectors[] = {{"", L""},         {"f", L"Zg=="},
                                                          {"fo", L"Zm8="},   {"foo", L"Zm9v"},
                                                          {"foob", L"Zm9vYg=="}, {"fooba", L"Zm9vYmE="},
                                                          {"foobar", L"Zm9vYmFy"}};
  for (const auto& [bytes, text] : vectors) {
    // NOCRLF leaves the bare text, so it must equal each vector exactly.
    EXPECT_EQ(encoded(bytes, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF), text);
    std::string back;
    EXPECT_TRUE(decoded(text, back));
    EXPECT_EQ(back, bytes);
  }
}

// The size asked for first is the size written: lines of 64 characters, each ended by CR LF, the
// last one too, around the lengths where a line or a quantum fills.
TEST(PlatformSystem, Base64SizeFitsTheTextAtEveryLineEnd) {
  // 48 bytes fill one line of 64 characters (16 quanta). For example, 49 bytes make 17 quanta (68
  // characters) on 2 lines, so 68 + 4 = 72.
  for (const std::size_t length : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 95u, 96u, 97u}) {
    SCOPED_TRACE(length);
    std::string bytes(length, '\0');
    // Multiplying by 7 makes the bytes differ, so a dropped or misplaced quantum shows up.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7);
    const std::wstring lines = encoded(bytes, CRYPT_STRING_BASE64);
    const std::size_t quanta = (length + 2) / 3, line_count = (length + 47) / 48;
    EXPECT_EQ(lines.size(), 4 * quanta + 2 * line_count);
    EXPECT_EQ(lines.find(L'\0'), std::wstring::npos);
    // Empty input gives no quanta and no lines, hence no CR LF to check.
    if (length > 0) {
      EXPECT_EQ(lines.substr(lines.size() - 2), L"\r\n");
    }
    EXPECT_EQ(encoded(bytes, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF).size(), 4 * quanta);
    std::string back;
    EXPECT_TRUE(decoded(lines, back));
    EXPECT_EQ(back, bytes);
  }
}

// The bytes go straight into the caller's buffer: one too small is refused with the size needed.
TEST(PlatformSystem, Base64IntoTooSmallABufferTellsTheSizeNeeded) {
  BYTE buffer[5] = {};
  DWORD size = 3;
  // A length of 0 makes the call read the terminated text. A size of 3 is below the 5 decoded
  // bytes, so it fails and reports 5, and the retry with 5 succeeds.
  EXPECT_FALSE(CryptStringToBinaryW(L"Zm9vYmE=", 0, CRYPT_STRING_BASE64, buffer, &size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(CryptStringToBinaryW(L"Zm9vYmE=", 0, CRYPT_STRING_BASE64, buffer, &size, nullptr, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), size), "fooba");
  size = sizeof buffer;
  // '!' is outside the alphabet and gives ERROR_INVALID_DATA.
  EXPECT_FALSE(CryptStringToBinaryW(L"Zm9v!", 0, CRYPT_STRING_BASE64, buffer, &size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST(PlatformSystem, Base64LinesAndLenientInput) {
  const std::string bytes(50, 'x');
  const std::wstring lines = encoded(bytes, CRYPT_STRING_BASE64);
  // 50 bytes make 68 characters: a full first line of 64, then a second line of 4, each ended by
  // CR LF.
  EXPECT_EQ(lines.find(L"\r\n"), 64u);
  EXPECT_EQ(lines.substr(lines.size() - 2), L"\r\n");
  std::string back;
  EXPECT_TRUE(decoded(lines, back));
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(decoded(L"Zm9v Ym\tE", back));  // blanks skipped, padding optional
  EXPECT_EQ(back, "fooba");
  // These are refused in turn: a foreign character, too little padding, too much padding, data
  // after padding, leading padding, and one leftover character that can form no byte.
  for (const wchar_t* bad : {L"Zm9v!", L"Zg=", L"Z===", L"Zg==Zg==", L"=Zg", L"Zm9vY"}) EXPECT_FALSE(decoded(bad, back)) << bad;
}

}  // namespace

namespace {

// A thread kept to one processor (as taskset or a container's cpuset keeps a process) may use one.
TEST(PlatformSystem, UsableProcessorsFollowTheAffinity) {
  // The count is at least one whatever the affinity.
  EXPECT_GE(vtpad_system::usable_processors(), 1u);
  unsigned kept = 0;
  // The affinity is narrowed on a separate thread, so the test's main thread keeps its own set.
  std::thread one([&kept] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    CPU_ZERO(&allowed);
    CPU_SET(first, &allowed);
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    kept = vtpad_system::usable_processors();
  });
  one.join();
  // `kept` is read only after join, so the thread's write is visible.
  EXPECT_EQ(kept, 1u);
}

}  // namespace
