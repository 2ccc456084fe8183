// Preparation of the PC for the page's secure connection, and its removal at the end:
// the superseded root certificate, the hosts-file name, Firefox certificate exceptions and
// the proxy bypass. Failures are reported by the implementation and never stop the start.
#pragma once

#include <string>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

class pc_preparation {
 public:
  virtual ~pc_preparation() = default;

  // `thumbprint`: 20 bytes as upper-case hexadecimal pairs separated by colons.
  virtual void remove_old_ca_certificate(const std::string& thumbprint) = 0;
  // The host name under which pages reach the server; may be empty.
  virtual tstring get_ip_mapping_name_from_the_hosts_file() = 0;
  virtual void add_firefox_certificate_override(const tstring& port, const tstring& certificate_path,
                                                const tstring& host) = 0;
  virtual void write_proxy_settings_in_registry(const tstring& host, const tstring& port) = 0;
  virtual void remove_proxy_settings_from_registry(const tstring& host, const tstring& port) = 0;
  virtual void remove_firefox_certificate_overrides(const tstring& certificate_path) = 0;
};

// The preparation the program uses: the hosts file, the registry, the root store and the
// Firefox profile found through the environment (WINDIR, APPDATA, HOME, VTPAD_REGISTRY_DIR).
pc_preparation& default_pc_preparation();

}  // namespace websocket::applications::vtpadserver
