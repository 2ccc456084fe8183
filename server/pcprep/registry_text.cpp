/*
 * Converts registry string bytes, read as little-endian 16-bit units, to wide text and back.
 * registry_text_of joins each high surrogate that is directly followed by a low one into one
 * character and keeps every other unit, unpaired surrogates included, as a character of its own
 * value; registry_bytes_of splits characters beyond 0xFFFF back into pairs and adds the
 * terminator.
 */
#include "pcprep/registry_text.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr char32_t first_high = 0xD800, first_low = 0xDC00, past_low = 0xE000, first_beyond_bmp = 0x10000,
                   last_code_point = 0x10FFFF;

bool is_high(char32_t unit) { return unit >= first_high && unit < first_low; }
bool is_low(char32_t unit) { return unit >= first_low && unit < past_low; }

// Low byte first, as UTF-16LE stores each unit.
void append_unit(std::vector<BYTE>& bytes, char32_t unit) {
  bytes.push_back(static_cast<BYTE>(unit & 0xFF));
  bytes.push_back(static_cast<BYTE>((unit >> 8) & 0xFF));
}

}  // namespace

tstring registry_text_of(const std::vector<BYTE>& data) {
  std::u16string units;
  units.reserve(data.size() / 2);
  // An odd last byte has no partner and is left out.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  tstring text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
      // Example: units 0xD83D, 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i consumes
      // the low unit.
      text.push_back(static_cast<wchar_t>(first_beyond_bmp + ((unit - first_high) << 10) + (units[++i] - first_low)));
      continue;
    }
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

std::vector<BYTE> registry_bytes_of(const tstring& text) {
  std::vector<BYTE> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (const wchar_t c : text) {
    const auto code = static_cast<char32_t>(c);
    // A character in the surrogate range goes out as one unit, so a high and a low character side
    // by side come back from registry_text_of as one joined character.
    if (code < first_beyond_bmp) {
      append_unit(bytes, code);
      continue;
    }
    if (code > last_code_point) continue;  // no unit or pair of units stands for it
    // Example: 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, 0xF600 & 0x3FF =
    // 0x200 gives 0xDE00.
    append_unit(bytes, first_high + ((code - first_beyond_bmp) >> 10));
    append_unit(bytes, first_low + ((code - first_beyond_bmp) & 0x3FF));
  }
  append_unit(bytes, 0);
  return bytes;
}

}  // namespace websocket::applications::vtpadserver
