/*
 * Converts text between UTF-8 and the wide and UTF-16 forms. append_utf8 writes one code point in
 * one to four bytes without validating it, so surrogates come out as they stand. utf16_to_utf8
 * joins a surrogate pair only when a high unit is directly followed by a low one, and passes any
 * other unit on unchanged. to_utf8 swaps each wide unit that is no scalar value for a replacement
 * character. from_utf8 rejects bad leads, truncation, stray bytes, overlong forms and surrogates,
 * and emits U+FFFD for each.
 */
#include "utf8.hpp"

#include "system_utf8.h"

namespace vtpad_utf8 {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Four bytes carry 21 bits, e.g. 0x10000 gives F0 90 80 80.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high unit directly followed by a low one is joined, e.g. D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600; `++i` consumes the low unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    append_utf8(out, c);
  }
  return out;
}

}  // namespace vtpad_utf8

namespace vtpad_system_detail {

std::string to_utf8(std::wstring_view text, char replacement, bool* replaced) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t unit : text) {
    const auto c = static_cast<char32_t>(unit);
    // This rejects surrogates and values above 0x10FFFF. `replaced` is only ever set to true, so
    // the caller must clear it first.
    if (!is_scalar_value(c)) {
      out += replacement;
      if (replaced) *replaced = true;
    } else {
      vtpad_utf8::append_utf8(out, c);
    }
  }
  return out;
}

namespace {

// Length of the sequence a lead byte starts and the bits it carries; 0 for a byte that leads nothing.
int sequence_length(unsigned char lead, char32_t& bits) {
  if (lead < 0x80) { bits = lead; return 1; }
  // Leads 0xC0 and 0xC1 are refused because they can only start overlong two-byte forms, and leads
  // 0xF5 to 0xFF are refused too; values from 0xF4 above 0x10FFFF are caught later by
  // is_scalar_value.
  if (lead >= 0xC2 && lead <= 0xDF) { bits = lead & 0x1F; return 2; }
  if (lead >= 0xE0 && lead <= 0xEF) { bits = lead & 0x0F; return 3; }
  if (lead >= 0xF0 && lead <= 0xF4) { bits = lead & 0x07; return 4; }
  return 0;
}

// Holds the least value that needs n bytes, indexed by sequence length; entries 0 and 1 are never
// a bound that rejects.
constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

std::wstring from_utf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const int n = sequence_length(static_cast<unsigned char>(text[i]), c);
    bool ok = n > 0 && i + n <= text.size();
    int k = 1;
    for (; ok && k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms fail here, e.g. E0 80 80 decodes to 0, which is below 0x800.
    if (ok && (c < smallest[n] || !is_scalar_value(c))) ok = false;
    out += ok ? static_cast<wchar_t>(c) : L'\uFFFD';
    // A truncated sequence skips one byte, so each following byte gets its own U+FFFD. A sequence
    // that fits skips the lead plus the good continuations. For E2 82 'b', k stops at 2, giving
    // one U+FFFD, and 'b' is then read again.
    i += ok ? n : (n > 0 && i + n <= text.size() ? k : 1);
  }
  return out;
}

}  // namespace vtpad_system_detail
