/*
 * Finds the host name the local server goes by from the hosts file. If any line contains the fixed
 * local host name, that name wins; otherwise the first line carrying the administrator's marker
 * supplies the host that follows its address. The file is read as UTF-8 lines, converted to wide
 * text and passed to find_ip_mapping_name, and a non-zero result code is traced before it is
 * returned.
 */
#include "pcprep/hosts_file.hpp"

#include <string>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "pcprep/local_host_name.hpp"
#include "pcprep/native_path.hpp"
#include "pcprep/text_lines.hpp"
#include "protocol/trace.hpp"
#include "utilities/environment.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

tstring hosts_file_path() {
  tstring folder = utilities::get_environment_variable(L"WINDIR");
  // Without a Windows folder the system's own hosts file is the one the resolver reads.
  if (folder.empty()) return L"/etc/hosts";
  // Adds the separator, so WINDIR with or without a trailing backslash gives the same path.
  if (folder.back() != L'\\') folder += L'\\';
  return folder + L"System32\\drivers\\etc\\hosts";
}

int find_ip_mapping_name(const std::vector<tstring>& lines, tstring& ip_mapping_name) {
  if (lines.empty()) return hosts_file_empty;
  for (const tstring& line : lines) {
    // This is a plain substring match over the whole line, so the name's position and the text
    // around it do not matter.
    if (line.find(local_host_name) != tstring::npos) {
      ip_mapping_name = local_host_name;
      return 0;
    }
  }
  for (const tstring& line : lines) {
    if (line.find(hosts_marker) == tstring::npos) continue;
    std::vector<tstring> fields;
    boost::split(fields, line, boost::is_any_of(L" \t"), boost::token_compress_on);
    // An indented line starts with an empty field; the host follows the address.
    const std::size_t host_field = !fields.empty() && fields.front().empty() ? 2 : 1;
    if (fields.size() <= host_field) return hosts_marked_line_too_short;
    ip_mapping_name = fields[host_field];
    return 0;
  }
  return hosts_no_name;
}

int get_ip_mapping_name_from_the_hosts_file(tstring& ip_mapping_name) {
  const auto [bytes, failure] = utilities::read_text_lines(utilities::native_path(hosts_file_path()));
  // Starts as the read failure, so only a readable file reaches the lookup.
  int result = hosts_file_unreadable;
  if (!failure) {
    std::vector<tstring> lines;
    lines.reserve(bytes.size());
    for (const std::string& line : bytes) lines.push_back(utilities::from_utf8(line));
    result = find_ip_mapping_name(lines, ip_mapping_name);
  }
  if (result != 0)
    utilities::trace(L"get_ip_mapping_name_from_the_hosts_file failed: ip_mapping_name=", ip_mapping_name, L", ret=",
                     result);
  return result;
}

}  // namespace websocket::applications::vtpadserver
