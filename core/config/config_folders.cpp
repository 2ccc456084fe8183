/*
 * Resolves a configuration folder from an environment variable; unset PROGRAMDATA falls back to
 * /etc, unset APPDATA to XDG_CONFIG_HOME and then $HOME/.config, and any other unset variable
 * yields nothing.
 */
#include "config/config_folders.hpp"

#include "utilities/environment.hpp"

namespace websocket::applications::vtpadserver {

std::optional<tstring> config_folder(const tstring& environment_variable) {
  // Windows keeps no empty variables, so an empty value counts as unset.
  if (tstring value = utilities::get_environment_variable(environment_variable); !value.empty()) return value;
  if (environment_variable == L"PROGRAMDATA") return tstring(L"/etc");
  if (environment_variable == L"APPDATA") {
    if (tstring xdg = utilities::get_environment_variable(L"XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    // With neither XDG_CONFIG_HOME nor HOME set, APPDATA also yields nothing.
    if (tstring home = utilities::get_environment_variable(L"HOME"); !home.empty()) return home + L"/.config";
  }
  return std::nullopt;
}

}  // namespace websocket::applications::vtpadserver
