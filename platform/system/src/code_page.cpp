/*
 * Converts between wide text and two byte encodings: UTF-8, which CP_ACP also means here, and
 * Windows-1252. Each public function checks its arguments and builds the whole converted string,
 * using the UTF-8 helpers or the 1252 table. deliver then either reports the size of that string
 * or copies it into the caller's buffer. A length of -1 takes in the terminating zero, so the zero
 * is both counted and written.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "utf8.hpp"
#include "win_last_error.h"
#include "win_locale.h"

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes without a character.
constexpr char16_t cp1252_high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0};

bool is_utf8(UINT code_page) { return code_page == CP_ACP || code_page == CP_UTF8; }

// Code points below 0x80 and from 0xA0 to 0xFF become the byte of the same value. Every other
// character is looked up in the table for bytes 0x80..0x9F; for example U+20AC is entry 0, so it
// becomes byte 0x80.
std::string to_cp1252(std::wstring_view text, char replacement, bool* replaced) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    const auto* hit = std::find(std::begin(cp1252_high), std::end(cp1252_high), static_cast<char16_t>(c));
    // The c != 0 test stops the table's zero entries from matching. The c <= 0xFFFF test stops a
    // wide value such as 0x1201A from matching the table after the char16_t cast cuts it to
    // 0x201A.
    if (c <= 0xFFFF && c != 0 && hit != std::end(cp1252_high)) {
      out += static_cast<char>(0x80 + (hit - std::begin(cp1252_high)));
    } else {
      // Any character without a 1252 byte becomes the single replacement byte.
      out += replacement;
      if (replaced) *replaced = true;
    }
  }
  return out;
}

std::wstring from_cp1252(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char b : text) {
    const auto u = static_cast<unsigned char>(b);
    // The five undefined bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D become the code point of the same
    // value.
    if (u >= 0x80 && u <= 0x9F)
      out += cp1252_high[u - 0x80] ? static_cast<wchar_t>(cp1252_high[u - 0x80]) : static_cast<wchar_t>(u);
    else
      out += static_cast<wchar_t>(u);
  }
  return out;
}

template <class Out>
int deliver(const Out& converted, typename Out::value_type* buffer, int capacity) {
  const auto needed = static_cast<int>(converted.size());
  if (capacity == 0) return needed;
  if (needed > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(converted.begin(), converted.end(), buffer);
  return needed;
}

}  // namespace

int WideCharToMultiByte(UINT code_page, DWORD, const wchar_t* wide, int wide_length, char* multi,
                        int multi_length, const char* default_char, BOOL* used_default_char) {
  // The flags are ignored, and a length of 0 is an error rather than an empty result.
  if (wide == nullptr || wide_length == 0 || multi_length < 0 || (multi_length > 0 && multi == nullptr) ||
      (!is_utf8(code_page) && code_page != 1252)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A length of -1 means zero-terminated, and then the zero is converted too.
  const std::wstring_view text(wide, wide_length < 0 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wide_length));
  // Only the first character of default_char is used.
  const char replacement = default_char ? *default_char : '?';
  bool replaced = false;
  const std::string converted = is_utf8(code_page) ? vtpad_system_detail::to_utf8(text, replacement, &replaced)
                                                   : to_cp1252(text, replacement, &replaced);
  // This is reported even when the caller only asks for the size.
  if (used_default_char) *used_default_char = replaced ? 1 : 0;
  return deliver(converted, multi, multi_length);
}

int MultiByteToWideChar(UINT code_page, DWORD, const char* multi, int multi_length, wchar_t* wide, int wide_length) {
  if (multi == nullptr || multi_length == 0 || wide_length < 0 || (wide_length > 0 && wide == nullptr) ||
      (!is_utf8(code_page) && code_page != 1252)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string_view text(multi, multi_length < 0 ? std::strlen(multi) + 1 : static_cast<std::size_t>(multi_length));
  const std::wstring converted = is_utf8(code_page) ? vtpad_system_detail::from_utf8(text) : from_cp1252(text);
  return deliver(converted, wide, wide_length);
}
