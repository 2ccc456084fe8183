/*
 * Rewrites a string in place, replacing each occurrence of one text with another from left to
 * right.
 */
#include "utilities/replace_all.hpp"

namespace utilities {

void replace_all(tstring& subject, const tstring& search, const tstring& replacement) {
  if (search.empty()) return;  // would never end
  // For example, replacing "a" with "aa" in "aa" gives "aaaa".
  for (auto at = subject.find(search); at != tstring::npos; at = subject.find(search, at + replacement.size()))
    subject.replace(at, search.size(), replacement);
}

}  // namespace utilities
