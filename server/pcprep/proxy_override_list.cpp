/*
 * Edits the ';'-separated bypass text. It splits the text into entries and drops both the host's
 * own entry and every entry holding "<local>". It then joins the rest, appending the host when
 * adding and putting "<local>" back at the end when the list had one. Adding therefore moves an
 * existing entry for the host to just before "<local>" instead of duplicating it.
 */
#include "pcprep/proxy_override_list.hpp"

#include <algorithm>
#include <vector>

#include <boost/algorithm/string/trim.hpp>

#include "utilities/iequals.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr const wchar_t* local_entry = L"<local>";

struct entries {
  std::vector<tstring> others;
  bool had_local = false;
};

// Empty entries stay: they are the user's, and the list is written back as it was.
entries split_without(const tstring& list, const tstring& host) {
  entries result;
  const tstring name = boost::algorithm::trim_copy(host);
  // An empty list has no entries, so adding to "" gives just the host.
  if (list.empty()) return result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(L';', start);
    const tstring entry = list.substr(start, end == tstring::npos ? tstring::npos : end - start);
    // Every entry containing "<local>" is dropped here and a single plain "<local>" is re-added by
    // the callers, so several collapse into one.
    if (entry.find(local_entry) != tstring::npos)
      result.had_local = true;
    // Only the host's own entry goes; entries that merely contain it belong to others.
    else if (!utilities::iequals(boost::algorithm::trim_copy(entry), name))
      result.others.push_back(entry);
    if (end == tstring::npos) break;
    start = end + 1;
  }
  return result;
}

tstring join(const std::vector<tstring>& list) {
  tstring text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += L';';
    text += list[i];
  }
  return text;
}

}  // namespace

tstring add_proxy_bypass(const tstring& list, const tstring& host) {
  if (host.empty()) return list;
  entries parts = split_without(list, host);
  parts.others.push_back(host);
  if (parts.had_local) parts.others.push_back(local_entry);
  return join(parts.others);
}

tstring remove_proxy_bypass(const tstring& list, const tstring& host) {
  if (host.empty()) return list;
  entries parts = split_without(list, host);
  if (parts.had_local) parts.others.push_back(local_entry);
  return join(parts.others);
}

}  // namespace websocket::applications::vtpadserver
