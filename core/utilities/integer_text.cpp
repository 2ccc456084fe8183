/*
 * Writes integers in decimal with std::to_chars and widens the digits. All integer types go
 * through the 64-bit overloads.
 */
#include "utilities/integer_text.hpp"

#include <charconv>

namespace utilities {

namespace {

template <typename Integer>
tstring decimal(Integer value) {
  // Room for the longest 64-bit value, "-9223372036854775808", which is 20 characters.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return tstring(digits, end);
}

}  // namespace

tstring to_tstring(int64_t value) { return decimal(value); }
tstring to_tstring(uint64_t value) { return decimal(value); }

}  // namespace utilities
