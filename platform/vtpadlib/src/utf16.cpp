/*
 * Converts texts between the UTF-16 of the driver interface and the UTF-8 used inside, through
 * Boost.Locale, and moves zero-terminated UTF-16 in and out of caller buffers.
 */
#include "utf16.h"

#include <algorithm>
#include <boost/locale/encoding_utf.hpp>

namespace vtpadsim {

std::string to_utf8(const std::u16string& text) {
  return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

std::u16string to_utf16(const std::string& text) {
  return boost::locale::conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size());
}

std::u16string from_c_text(const char16_t* text, std::size_t max_units) {
  // A null pointer reads as an empty text rather than failing.
  if (text == nullptr) return {};
  std::size_t length = 0;
  while (length < max_units && text[length] != u'\0') ++length;
  return std::u16string(text, length);
}

void copy_truncated(const std::u16string& text, char16_t* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  // Capacity 4 with "ab" and a surrogate pair (4 units): units is 3, text[2] is a high surrogate,
  // so units drops to 2 and the buffer holds "ab" and its zero.
  std::size_t units = std::min(text.size(), capacity - 1);
  // Never leave half of a surrogate pair at the cut.
  if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  std::copy_n(text.data(), units, buffer);
  buffer[units] = u'\0';
}

}  // namespace vtpadsim
