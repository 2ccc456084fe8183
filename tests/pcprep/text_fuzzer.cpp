// Hosts files and proxy bypass lists come from the user's PC: any bytes must be handled, and
// the edited list must hold the host's entry exactly once with "<local>" still last.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pcprep/hosts_file.hpp"
#include "pcprep/proxy_override_list.hpp"
#include "utilities/utf.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

// Splits a list at every ';' and keeps empty entries, so an empty list gives one empty entry and
// "a;" gives "a" and "". Since the result is never empty, the checks below can call back() without
// testing the size.
std::vector<std::wstring> entries(const std::wstring& list) {
  std::vector<std::wstring> result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(L';', start);
    result.push_back(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return result;
    start = end + 1;
  }
}

// Aborting rather than returning lets the fuzzer record the input as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::vector<std::wstring> lines;
  std::size_t start = 0;
  // A trailing '\n' adds no empty line, and empty input gives no lines at all: for "a\n", the loop
  // takes "a" and start becomes 2, which ends it.
  while (start < bytes.size()) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.push_back(utilities::from_utf8(bytes.substr(start, end - start)));
    start = end + 1;
  }
  std::wstring name;
  const int code = vt::find_ip_mapping_name(lines, name);
  // find_ip_mapping_name must fill the name exactly when it returns 0, and leave it empty
  // otherwise.
  check(code == 0 ? !name.empty() : name.empty());

  // First line: the host; the rest: the list.
  const std::size_t split = bytes.find('\n');
  if (split == std::string_view::npos) return 0;
  const std::wstring host = utilities::from_utf8(bytes.substr(0, split));
  const std::wstring list = utilities::from_utf8(bytes.substr(split + 1));
  // A host that is empty or holds ';' or "<local>" could not show up as one whole entry after
  // splitting, so the entry checks cannot apply to it.
  if (host.empty() || host.find(L';') != std::wstring::npos || host.find(L"<local>") != std::wstring::npos)
    return 0;
  const bool had_local = list.find(L"<local>") != std::wstring::npos;

  const auto added = entries(vt::add_proxy_bypass(list, host));
  check(std::count(added.begin(), added.end(), host) == 1);
  check(had_local ? added.back() == L"<local>" && added[added.size() - 2] == host : added.back() == host);

  // When the result is not empty, the host must be gone from every entry, and "<local>" must still
  // be last if the list had it.
  const std::wstring removed = vt::remove_proxy_bypass(list, host);
  if (!removed.empty()) {
    const auto left = entries(removed);
    check(std::count(left.begin(), left.end(), host) == 0);
    if (had_local) check(left.back() == L"<local>");
  }
  return 0;
}
