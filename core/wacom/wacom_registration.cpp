// Installs the Wacom support when the module starts. Linked as a whole archive after the core,
// so that it runs after the factory slot it writes to has been initialised.
namespace websocket::applications::vtpadserver {
void install_wacom_bridge();
}

namespace {

const bool installed = [] {
  websocket::applications::vtpadserver::install_wacom_bridge();
  return true;
}();

}  // namespace
