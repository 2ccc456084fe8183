#include <cwchar>
#include <optional>
#include <string_view>

#include "win_crypt.h"
#include "win_last_error.h"

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters of the encoding: four for every three bytes or part of them, and with line breaks
// a CR LF after every 48 bytes and after the last.
std::size_t encoded_length(std::size_t length, bool line_breaks) {
  return (length + 2) / 3 * 4 + (line_breaks ? (length + 47) / 48 * 2 : 0);
}

// Writes the encoding into the caller's buffer, which has room for encoded_length characters:
// an image's text of hundreds of MiB is made once, where the caller wants it.
void encode_into(const BYTE* data, std::size_t length, bool line_breaks, wchar_t* out) {
  for (std::size_t i = 0; i < length; i += 3) {
    const uint32_t n = (uint32_t{data[i]} << 16) | (i + 1 < length ? uint32_t{data[i + 1]} << 8 : 0u) |
                       (i + 2 < length ? uint32_t{data[i + 2]} : 0u);
    *out++ = static_cast<wchar_t>(alphabet[(n >> 18) & 63]);
    *out++ = static_cast<wchar_t>(alphabet[(n >> 12) & 63]);
    *out++ = i + 1 < length ? static_cast<wchar_t>(alphabet[(n >> 6) & 63]) : L'=';
    *out++ = i + 2 < length ? static_cast<wchar_t>(alphabet[n & 63]) : L'=';
    // 48 bytes make one line of 64 characters.
    if (line_breaks && ((i + 3) % 48 == 0 || i + 3 >= length)) {
      *out++ = L'\r';
      *out++ = L'\n';
    }
  }
}

int sextet(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'a' && c <= L'z') return c - L'a' + 26;
  if (c >= L'0' && c <= L'9') return c - L'0' + 52;
  if (c == L'+') return 62;
  if (c == L'/') return 63;
  return -1;
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Goes through the text once, handing each byte to put(index, byte): the count of bytes, or
// nothing for text that is not base64. Decoding holds no bytes of its own, so the caller's
// buffer is the only copy of what the text holds.
template <class Put>
std::optional<std::size_t> decode(std::wstring_view text, Put put) {
  std::size_t count = 0;
  uint32_t bits = 0;
  int sextets = 0;  // in the current quantum
  int padding = 0;  // '=' seen; only blanks and padding may follow the first
  for (wchar_t c : text) {
    if (is_blank(c)) continue;
    if (c == L'=') {
      if (sextets < 2 || sextets + padding >= 4) return std::nullopt;
      ++padding;
      continue;
    }
    const int v = sextet(c);
    if (v < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++sextets == 4) {
      put(count++, static_cast<BYTE>(bits >> 16));
      put(count++, static_cast<BYTE>(bits >> 8));
      put(count++, static_cast<BYTE>(bits));
      bits = 0;
      sextets = 0;
    }
  }
  if (padding > 0 && sextets + padding != 4) return std::nullopt;
  // A final quantum of two or three characters, padded or not.
  if (sextets == 1) return std::nullopt;
  if (sextets == 2) put(count++, static_cast<BYTE>(bits >> 4));
  if (sextets == 3) {
    put(count++, static_cast<BYTE>(bits >> 10));
    put(count++, static_cast<BYTE>(bits >> 2));
  }
  return count;
}

}  // namespace

BOOL CryptBinaryToStringW(const BYTE* binary, DWORD length, DWORD flags, wchar_t* text, DWORD* size) {
  if ((binary == nullptr && length != 0) || size == nullptr || (flags & 0xFF) != CRYPT_STRING_BASE64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool line_breaks = !(flags & CRYPT_STRING_NOCRLF);
  const std::size_t needed = encoded_length(length, line_breaks);
  if (text == nullptr) {
    *size = static_cast<DWORD>(needed + 1);
    return 1;
  }
  if (*size < needed + 1) {
    *size = static_cast<DWORD>(needed + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  encode_into(binary, length, line_breaks, text);
  text[needed] = L'\0';
  *size = static_cast<DWORD>(needed);
  return 1;
}

BOOL CryptStringToBinaryW(const wchar_t* text, DWORD length, DWORD flags, BYTE* binary, DWORD* size, DWORD* skip,
                          DWORD* used_flags) {
  if (text == nullptr || size == nullptr || (flags & 0xFF) != CRYPT_STRING_BASE64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring_view view(text, length == 0 ? std::wcslen(text) : length);
  // Without a buffer only the size is asked for; with one, bytes past its end are counted, not written.
  const std::size_t room = binary == nullptr ? 0 : *size;
  const auto decoded = decode(view, [binary, room](std::size_t at, BYTE b) {
    if (at < room) binary[at] = b;
  });
  if (!decoded) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  if (skip) *skip = 0;
  if (used_flags) *used_flags = CRYPT_STRING_BASE64;
  *size = static_cast<DWORD>(*decoded);
  if (binary != nullptr && room < *decoded) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return 1;
}
