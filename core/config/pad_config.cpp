/*
 * Locates PadConfig.ini below the PROGRAMDATA or APPDATA folder, reads its bytes into memory and
 * parses them as INI. It then turns one section's USB, SerialPorts and IPs keys into a
 * semicolon-separated port string. The computer's file is asked first, and the user's only when
 * the first yields an empty string. The readers catch exceptions, trace them and return empty
 * results, so an unreadable or malformed file acts like an absent one.
 */
#include "config/pad_config.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/property_tree/ini_parser.hpp>

#include "config/config_folders.hpp"
#include "config/regular_file.hpp"
#include "protocol/trace.hpp"
#include "utilities/machine_names.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {
namespace {

const tstring relative_path = L"Vantorel\\VTPadServer";
const tstring file_name = L"PadConfig.ini";

// Paths are built with backslashes as on the original platform and opened with slashes.
std::string openable(const tstring& path) {
  tstring slashes = path;
  // For example, /etc\Vantorel\VTPadServer\PadConfig.ini becomes
  // /etc/Vantorel/VTPadServer/PadConfig.ini.
  std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
  return utilities::to_utf8(slashes);
}

using ini_tree = boost::property_tree::ptree;

// Only top-level sections count; the name is matched whole, so a '.' in it is no path.
const ini_tree* find_section(const ini_tree& ini, const std::string& name) {
  const auto found = ini.find(name);
  return found == ini.not_found() ? nullptr : &found->second;
}

tstring upper_value(const ini_tree* section, const std::string& key, const char* default_value) {
  // The default stands in when the section or key is absent; both are uppercased, so "yes", "Yes"
  // and "YES" all compare equal to YES.
  std::string value = default_value;
  if (section != nullptr) {
    if (const auto found = section->find(key); found != section->not_found()) value = found->second.data();
  }
  return boost::algorithm::to_upper_copy(utilities::from_utf8(value), std::locale());
}

std::vector<tstring> non_empty_pieces(const tstring& list) {
  std::vector<tstring> pieces;
  boost::algorithm::split(pieces, list, boost::algorithm::is_any_of(L";"));
  // Empty pieces are dropped, so "COM1;;COM3;" yields exactly two ports.
  std::erase_if(pieces, [](const tstring& p) { return p.empty(); });
  return pieces;
}

// As the INI reader reads a file by its name, failures named alike, but only from a regular file.
ini_tree read_pad_config(const tstring& path) {
  using boost::property_tree::ini_parser_error;
  const std::string name = openable(path);
  const regular_file_content file = read_regular_file(name);
  if (file.kind == file_kind::unopenable) throw ini_parser_error("cannot open file", name, 0);
  if (file.kind == file_kind::other) throw ini_parser_error("not a regular file", name, 0);
  if (file.read_failed) throw ini_parser_error("cannot read file", name, 0);
  std::istringstream text(file.bytes);
  ini_tree ini;
  try {
    boost::property_tree::ini_parser::read_ini(text, ini);
  } catch (const ini_parser_error& e) {
    // The parser read a stream and does not know the file, so the error is rethrown with the file
    // name and the parser's line kept.
    throw ini_parser_error(e.message(), name, e.line());
  }
  return ini;
}

}  // namespace

tstring find_pad_config_file(const tstring& environment_variable) {
  const auto folder = config_folder(environment_variable);
  if (!folder) return {};
  tstring path = *folder;
  // For example, /etc becomes /etc\Vantorel\VTPadServer\PadConfig.ini.
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += relative_path + L'\\' + file_name;
  switch (kind_of_file(openable(path))) {
    case file_kind::regular: return path;
    case file_kind::other:
      utilities::trace(L"WARNING: PadConfig.ini is not a regular file and is not read: ", path);
      return {};
    // A missing or unopenable file is the ordinary case and is not traced, unlike a non-regular
    // file.
    case file_kind::unopenable: break;
  }
  return {};
}

tstring set_device_set_com_port_string_from_ini_values(const ini_tree& ini, const std::string& section_name) {
  try {
    const ini_tree* section = find_section(ini, section_name);
    tstring ports;
    if (upper_value(section, "USB", "NO") == L"YES") ports += L"HID;";
    const tstring serial = upper_value(section, "SerialPorts", "NONE");
    // "all" stays lowercase in the output although the value itself was uppercased.
    if (serial == L"ALL") {
      ports += L"all;";
    } else if (serial != L"NONE") {
      for (const auto& port : non_empty_pieces(serial)) ports += port + L';';
    }
    const tstring ips = upper_value(section, "IPs", "NONE");
    if (ips != L"NONE") {
      for (const auto& ip : non_empty_pieces(ips)) ports += L"IP=" + ip + L';';
    }
    boost::algorithm::trim_if(ports, boost::algorithm::is_any_of(L";"));
    return ports;
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in session::set_device_set_com_port_string_from_ini_values(), what: ", e.what());
    return {};
  }
}

pad_config_ports get_programdata_device_set_com_port_string(const tstring& path) {
  try {
    const tstring computer = utilities::get_computer_name();
    const tstring user = utilities::get_user_name();
    // Both names must be known before the file is even read, although a CurrentUser section alone
    // would not need them.
    if (computer.empty() || user.empty()) {
      utilities::trace(L"WARNING: computer or user name unknown, PadConfig.ini not read: ", path);
      return {};
    }
    const ini_tree ini = read_pad_config(path);
    // The first section that exists wins even when its keys yield an empty string; the caller then
    // falls back to the APPDATA file.
    for (const tstring& candidate : {computer, user, tstring(L"CurrentUser")}) {
      const std::string name = utilities::to_utf8(candidate);
      if (find_section(ini, name) != nullptr) {
        return {candidate, set_device_set_com_port_string_from_ini_values(ini, name)};
      }
    }
    return {};
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in session::get_programdata_device_set_com_port_string(), what: ", e.what());
    return {};
  }
}

pad_config_ports get_appdata_device_set_com_port_string(const tstring& path) {
  try {
    const ini_tree ini = read_pad_config(path);
    // Without a CurrentUser section all three defaults apply and the string is empty.
    return {L"CurrentUser", set_device_set_com_port_string_from_ini_values(ini, "CurrentUser")};
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in session::get_appdata_device_set_com_port_string(), what: ", e.what());
    return {};
  }
}

device_set_com_port_selection get_device_set_com_port_string() {
  if (const tstring path = find_pad_config_file(L"PROGRAMDATA"); !path.empty()) {
    auto found = get_programdata_device_set_com_port_string(path);
    // An empty port string counts as no result and falls through to the APPDATA file.
    if (!found.com_ports.empty()) return {found.com_ports, path, found.section};
  }
  if (const tstring path = find_pad_config_file(L"APPDATA"); !path.empty()) {
    auto found = get_appdata_device_set_com_port_string(path);
    if (!found.com_ports.empty()) return {found.com_ports, path, found.section};
  }
  return {};
}

}  // namespace websocket::applications::vtpadserver
