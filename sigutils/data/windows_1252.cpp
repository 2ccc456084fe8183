/*
 * Converts UTF-16 text to one byte per character and back. Bytes 0x00–0x7F and 0xA0–0xFF match the
 * code point of the same value, and 0x80–0x9F go through one 32-entry table that both directions
 * share. As a result, every byte survives the round trip from bytes to UTF-16 and back unchanged.
 */
#include "data/windows_1252.h"

#include <array>
#include <cstdint>

namespace utilities {
namespace {

// Code points of the bytes 0x80..0x9F; the five bytes that Windows-1252 leaves undefined map
// to the C1 control of the same value, as the Windows conversion does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char encode_unit(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  // A linear reverse search of the table: the index found is the byte less 0x80.
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == unit) return static_cast<char>(0x80 + i);
  }
  // This also catches a lone surrogate, which becomes one '?'.
  return '?';
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string to_windows_1252(std::u16string_view text) {
  std::string result;
  // Each UTF-16 unit yields at most one byte, so this reservation is never exceeded.
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both units of the pair are used up, and the pair gives a single '?'.
    if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      result += '?';
      ++i;
      continue;
    }
    result += encode_unit(text[i]);
  }
  return result;
}

std::u16string from_windows_1252(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // For example, byte 0x85 reads table entry 5.
    result += (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return result;
}

}  // namespace utilities
