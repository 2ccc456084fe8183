#include "program/pc_preparation.hpp"

namespace websocket::applications::vtpadserver {

namespace {

class no_preparation final : public pc_preparation {
 public:
  void remove_old_ca_certificate(const std::string&) override {}
  tstring get_ip_mapping_name_from_the_hosts_file() override { return {}; }
  void add_firefox_certificate_override(const tstring&, const tstring&, const tstring&) override {}
  void write_proxy_settings_in_registry(const tstring&, const tstring&) override {}
  void remove_proxy_settings_from_registry(const tstring&, const tstring&) override {}
  void remove_firefox_certificate_overrides(const tstring&) override {}
};

}  // namespace

pc_preparation& default_pc_preparation() {
  static no_preparation preparation;
  return preparation;
}

}  // namespace websocket::applications::vtpadserver
