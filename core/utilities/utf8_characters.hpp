// The characters of UTF-8 bytes, read in place, as from_utf8 gives them (both decode with
// decode_sequence): what is not valid is dropped. A message of 32 MiB is read without its wide
// copy, which takes four bytes a character.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include <boost/locale/utf.hpp>

namespace utilities {

// Decodes the sequence at `p`, whose first byte is not ASCII, and moves `p` past it. A sequence
// that fails gives utf::illegal and loses its first byte only: the decoder may have read on
// into the next character (a quote, a brace) before it saw that the sequence was cut short.
inline boost::locale::utf::code_point decode_sequence(const char*& p, const char* end) {
  namespace utf = boost::locale::utf;
  const char* const start = p;
  const utf::code_point c = utf::utf_traits<char>::decode(p, end);
  if (c != utf::illegal && c != utf::incomplete) return c;
  p = start + 1;
  return utf::illegal;
}

class utf8_characters {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = wchar_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const wchar_t*;
  using reference = const wchar_t&;

  utf8_characters() = default;
  // The first character at or after `at`; at `end` when none is left.
  utf8_characters(const char* at, const char* end) : next_(at), end_(end) { advance(); }

  static utf8_characters begin_of(std::string_view bytes) { return {bytes.data(), bytes.data() + bytes.size()}; }
  static utf8_characters end_of(std::string_view bytes) {
    const char* end = bytes.data() + bytes.size();
    return {end, end};
  }

  reference operator*() const { return current_; }
  utf8_characters& operator++() {
    advance();
    return *this;
  }
  utf8_characters operator++(int) {
    utf8_characters before = *this;
    advance();
    return before;
  }
  // Positions compare: two iterators over the same bytes are equal where they stand.
  bool operator==(const utf8_characters& other) const { return at_ == other.at_; }

 private:
  // ASCII, nearly all of every message, takes the short way, which is inlined where the
  // characters are read.
  void advance() {
    if (next_ != end_ && static_cast<unsigned char>(*next_) < 0x80) {
      at_ = next_;
      current_ = static_cast<wchar_t>(*next_++);
      return;
    }
    advance_over_sequences();
  }

  [[gnu::noinline]] void advance_over_sequences() {
    namespace utf = boost::locale::utf;
    while (next_ != end_) {
      at_ = next_;
      if (static_cast<unsigned char>(*next_) < 0x80) {
        current_ = static_cast<wchar_t>(*next_++);
        return;
      }
      if (const utf::code_point c = decode_sequence(next_, end_); c != utf::illegal) {
        current_ = static_cast<wchar_t>(c);
        return;
      }
    }
    at_ = end_;
  }

  const char* at_ = nullptr;    // where the current character begins; `end_` past the last
  const char* next_ = nullptr;  // where the next one begins
  const char* end_ = nullptr;
  wchar_t current_ = 0;
};

}  // namespace utilities
