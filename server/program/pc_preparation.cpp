/*
 * Supplies the pc_preparation the program uses: each override forwards to the function of the same
 * name in vtpadserver, which does the system work, so independent_main can be driven by another
 * implementation. The object is a function-local static, built on its first use and shared by
 * every caller.
 */
#include "program/pc_preparation.hpp"

#include "pcprep/firefox_overrides.hpp"
#include "pcprep/hosts_file.hpp"
#include "pcprep/old_ca_certificate.hpp"
#include "pcprep/proxy_settings.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// Each step reports its own failures to the trace and lets the start go on.
class system_preparation final : public pc_preparation {
 public:
  void remove_old_ca_certificate(const std::string& thumbprint) override {
    vtpadserver::remove_old_ca_certificate(thumbprint);
  }
  // The free function fills an output argument; the name stays empty when it finds none.
  tstring get_ip_mapping_name_from_the_hosts_file() override {
    tstring name;
    vtpadserver::get_ip_mapping_name_from_the_hosts_file(name);
    return name;
  }
  void add_firefox_certificate_override(const tstring& port, const tstring& certificate_path,
                                        const tstring& host) override {
    vtpadserver::add_firefox_certificate_override(port, certificate_path, host);
  }
  void write_proxy_settings_in_registry(const tstring& host, const tstring& port) override {
    vtpadserver::write_proxy_settings_in_registry(host, port);
  }
  void remove_proxy_settings_from_registry(const tstring& host, const tstring& port) override {
    vtpadserver::remove_proxy_settings_from_registry(host, port);
  }
  void remove_firefox_certificate_overrides(const tstring& certificate_path) override {
    vtpadserver::remove_firefox_certificate_overrides(certificate_path);
  }
};

}  // namespace

pc_preparation& default_pc_preparation() {
  // Built on the first call, thread-safely by the language's rules for local statics, and kept
  // until the process ends.
  static system_preparation preparation;
  return preparation;
}

}  // namespace websocket::applications::vtpadserver
