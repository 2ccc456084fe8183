#include "utilities/utf.hpp"

#include <boost/locale/encoding_utf.hpp>

namespace utilities {

using boost::locale::conv::skip;
using boost::locale::conv::utf_to_utf;

tstring from_utf8(std::string_view bytes) {
  return utf_to_utf<wchar_t>(bytes.data(), bytes.data() + bytes.size(), skip);
}

std::string to_utf8(const tstring& text) { return utf_to_utf<char>(text, skip); }

tstring from_utf16(std::u16string_view units) {
  return utf_to_utf<wchar_t>(units.data(), units.data() + units.size(), skip);
}

std::u16string to_utf16(const tstring& text) { return utf_to_utf<char16_t>(text, skip); }

}  // namespace utilities
