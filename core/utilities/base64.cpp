/*
 * Converts bytes to and from base64 with the system's CryptoAPI. Each direction first asks for the
 * size, then converts into a buffer of that size. An empty input or any failure gives an empty
 * result.
 */
#include "utilities/base64.hpp"

#include <algorithm>

#include "win_crypt.h"

namespace utilities {

tstring encode_base64(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return {};
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD size = 0;
  if (!CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr, &size) || size == 0)
    return {};
  tstring text(size, L'\0');
  if (!CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), flags, text.data(), &size)) return {};
  text.resize(size);
  // Removes any line breaks left despite the no-break flag, so the text is always one line.
  std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
  return text;
}

std::vector<uint8_t> decode_base64(std::wstring_view text) {
  if (text.empty()) return {};
  const auto length = static_cast<DWORD>(text.size());
  DWORD size = 0;
  if (!CryptStringToBinaryW(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) return {};
  std::vector<uint8_t> bytes(size);
  // Input that holds no data gives an empty list without a second call.
  if (size == 0) return bytes;
  if (!CryptStringToBinaryW(text.data(), length, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr))
    return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace utilities
