/*
 * Holds one protocol version per entry: the last entry is the version the session speaks, and the
 * others are thresholds that features require. Every read, write and comparison takes the one
 * mutex, so a version is always copied, set or compared whole. Callers test the current version
 * with below or version_less, change it with set or by parsing dotted text, and print an entry
 * with to_text.
 */
#include "session/json_interface_versioning.hpp"

#include <algorithm>
#include <exception>

#include "protocol/trace.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/number_parsers.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

json_interface_versioning::json_interface_versioning()
    : versions_{{{1, 0, 0, 0},
                 {1, 0, 2, 4},
                 {1, 0, 3, 2},
                 {1, 1, 0, 0},
                 {1, 3, 0, 0},
                 {1, 4, 0, 0},
                 {1, 5, 0, 0},
                 {1, 6, 0, 0},
                 {1, 7, 0, 0},
                 {3, 1, 0, 0},
                 {3, 1, 0, 0}}} {}

interface_version json_interface_versioning::operator[](entry e) const {
  std::lock_guard lock(mutex_);
  return versions_[e];
}

void json_interface_versioning::set(entry e, const interface_version& version) {
  std::lock_guard lock(mutex_);
  versions_[e] = version;
}

bool json_interface_versioning::version_less(entry required, entry current_entry) const {
  std::lock_guard lock(mutex_);
  // std::array compares lexicographically, which is the part-by-part rule.
  return versions_[current_entry] < versions_[required];
}

int32_t json_interface_versioning::parse_interface_version(entry e, const tstring& text) {
  try {
    // Counted before anything is split: a page's text of millions of dots would otherwise
    // become millions of parts only to be turned away.
    if (std::count(text.begin(), text.end(), L'.') != 3) return 0;
    // Filled completely before set() is called, so a throw partway through leaves the stored entry
    // as it was.
    interface_version parsed{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      const std::size_t dot = std::min(text.find(L'.', start), text.size());
      parsed[i] = utilities::parse_dword(text.substr(start, dot - start));
      start = dot + 1;
    }
    set(e, parsed);
    return 0;
  } catch (const std::exception& ex) {
    utilities::trace_formed_by(
        [&] { return L"EXCEPTION: in parse_interface_version(), what: " + utilities::from_utf8(ex.what()); });
    return -3;
  }
}

tstring json_interface_versioning::to_text(entry e) const {
  // One locked copy, so the four printed parts belong to the same version even if set runs
  // meanwhile.
  const interface_version v = (*this)[e];
  tstring text;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) text += L'.';
    text += utilities::to_tstring(v[i]);
  }
  return text;
}

}  // namespace websocket::applications::vtpadserver
