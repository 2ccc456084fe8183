/*
 * Turns UTF-16 from the page into tstring, joining each surrogate pair into one code point and
 * dropping unpaired surrogates.
 */
#include "page_text.hpp"

namespace websocket::applications::vtpadserver {

namespace {

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

tstring from_page_text(std::u16string_view units) {
  tstring text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
      // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      text += static_cast<wchar_t>(code);
      ++i;
    } else if (!is_high(unit) && !is_low(unit)) {
      text += static_cast<wchar_t>(unit);
    }
  }
  return text;
}

}  // namespace websocket::applications::vtpadserver
