/*
 * Compares two texts of equal length unit by unit, folding only A to Z, so "ALL" equals "all"
 * while non-ASCII letters must match exactly.
 */
#include "utilities/iequals.hpp"

#include <algorithm>

namespace utilities {

namespace {

wchar_t fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

bool iequals(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

}  // namespace utilities
