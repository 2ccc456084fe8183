/*
 * Splits the command line at single blanks and turns the parts into listen settings: the address,
 * the port, and whether the old CA certificate is kept.
 */
#include "program/command_line.hpp"

#include <algorithm>

#include "utilities/iequals.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr const wchar_t* default_address = L"127.0.0.1";
constexpr const wchar_t* default_port = L"49494";
constexpr const wchar_t* keep_old_ca_option = L"DontRemoveOldCACert";

}  // namespace

// Example: "a  b" gives "a", "", "b"; " a" gives "", "a"; "a " gives only "a", because an empty
// rest is not added.
std::vector<tstring> split_command_line(const tstring& command_line) {
  std::vector<tstring> parts;
  tstring rest = command_line;
  for (;;) {
    const auto blank = rest.find(L' ');
    if (blank == tstring::npos) {
      if (!rest.empty()) parts.push_back(rest);
      return parts;
    }
    parts.push_back(rest.substr(0, blank));
    rest.erase(0, blank + 1);
  }
}

listen_settings read_arguments(std::vector<tstring> arguments) {
  listen_settings settings;
  // Every copy of the option, in any letter case and at any position, is taken out before the
  // arguments are counted.
  const auto options = std::remove_if(arguments.begin(), arguments.end(), [](const tstring& argument) {
    return utilities::iequals(argument, keep_old_ca_option);
  });
  settings.keep_old_ca_certificate = options != arguments.end();
  arguments.erase(options, arguments.end());

  // Sizes count the first element: 1 means no argument, 2 a port alone, 3 an address and a port.
  switch (arguments.size()) {
    case 1:
      settings.show_usage = true;
      settings.address = default_address;
      settings.port = default_port;
      break;
    case 2:
      settings.address = default_address;
      settings.port = arguments[1];
      break;
    case 3:
      settings.address = arguments[1];
      settings.port = arguments[2];
      break;
    default:  // left empty: every attempt fails to resolve
      break;
  }
  return settings;
}

// Built by concatenation so the default port appears inside the text.
tstring usage_text() {
  return tstring(L"Usage: VTPadServer <port>\n") + L"  For IPv4, try:\n" + L"    VTPadServer " + default_port + L"\n" +
         L"  For IPv6, try:\n" + L"    VTPadServer " + default_port + L"\n";
}

}  // namespace websocket::applications::vtpadserver
