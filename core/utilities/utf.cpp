#include "utilities/utf.hpp"

#include <algorithm>
#include <cstdint>

#include <boost/locale/encoding_utf.hpp>
#include <boost/locale/utf.hpp>

#include "utilities/utf8_characters.hpp"

namespace utilities {

using boost::locale::conv::skip;
using boost::locale::conv::utf_to_utf;
namespace utf = boost::locale::utf;

// Every message passes both ways once: the ASCII that makes up nearly all of it is copied
// as it stands, and the result is allocated once instead of growing a character at a time.
static_assert(sizeof(wchar_t) == 4, "wide texts hold one code point per character");

tstring from_utf8(std::string_view bytes) {
  tstring text(bytes.size(), L'\0');  // never more characters than bytes
  wchar_t* out = text.data();
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      *out++ = static_cast<wchar_t>(*p++);
      continue;
    }
    if (const utf::code_point c = decode_sequence(p, end); c != utf::illegal) *out++ = static_cast<wchar_t>(c);
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

namespace {

// Messages are nearly always ASCII: copied in one pass, measured only when they are not.
template <typename Bytes>
void append_utf8(Bytes& bytes, std::wstring_view text) {
  const auto ascii_end =
      std::find_if(text.begin(), text.end(), [](wchar_t c) { return static_cast<uint32_t>(c) >= 0x80; });
  std::size_t size = static_cast<std::size_t>(ascii_end - text.begin());
  for (auto it = ascii_end; it != text.end(); ++it) {
    const auto code = static_cast<utf::code_point>(*it);
    if (code < 0x80)
      ++size;
    else if (utf::is_valid_codepoint(code))
      size += static_cast<std::size_t>(utf::utf_traits<char>::width(code));
  }
  const std::size_t start = bytes.size();
  bytes.resize(start + size);
  auto* out = reinterpret_cast<char*>(bytes.data() + start);
  out = std::transform(text.begin(), ascii_end, out, [](wchar_t c) { return static_cast<char>(c); });
  for (auto it = ascii_end; it != text.end(); ++it) {
    const auto code = static_cast<utf::code_point>(*it);
    if (code < 0x80)
      *out++ = static_cast<char>(code);
    else if (utf::is_valid_codepoint(code))
      out = utf::utf_traits<char>::encode(code, out);
  }
}

}  // namespace

std::string to_utf8(std::wstring_view text) {
  std::string bytes;
  append_utf8(bytes, text);
  return bytes;
}

void append_utf8(std::vector<uint8_t>& bytes, const tstring& text) { append_utf8<std::vector<uint8_t>>(bytes, text); }

// A unit that is no text goes alone: the unit after an unpaired high surrogate is read on its
// own, where a decoder that skips whatever it failed on would take it along.
tstring from_utf16(std::u16string_view units) {
  tstring text;
  text.reserve(units.size());
  for (auto it = units.begin(); it != units.end();) {
    const auto start = it;
    const utf::code_point c = utf::utf_traits<char16_t>::decode(it, units.end());
    if (c == utf::illegal || c == utf::incomplete) {
      it = start + 1;
      continue;
    }
    text.push_back(static_cast<wchar_t>(c));
  }
  return text;
}

std::u16string to_utf16(std::wstring_view text) {
  return utf_to_utf<char16_t>(text.data(), text.data() + text.size(), skip);
}

void assign_utf16(std::u16string& units, std::string_view bytes) {
  units.clear();
  units.reserve(bytes.size());  // never more units than bytes: grown once, not doubled
  for (auto c = utf8_characters::begin_of(bytes), end = utf8_characters::end_of(bytes); c != end; ++c) {
    char16_t pair[2];
    units.append(pair, utf::utf_traits<char16_t>::encode(static_cast<utf::code_point>(*c), pair));
  }
}

}  // namespace utilities
