/*
 * Maps a store name to a folder under one root, taken from VTPAD_REGISTRY_DIR, else
 * XDG_CONFIG_HOME, else the home folder's .config. Names may use only ASCII letters, digits and
 * underscores, and are upper-cased, so "my" and "MY" open the same folder.
 */
#include "store_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vtpad_certstore {

namespace {

// Beside the registry stand-in, so tests that point the registry elsewhere move the stores too.
std::filesystem::path stores_root() {
  if (const char* dir = std::getenv("VTPAD_REGISTRY_DIR"); dir != nullptr && *dir != '\0')
    return std::filesystem::path(dir) / "certificates";
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return std::filesystem::path(config) / "vtpad" / "certificates";
  // /tmp is used only when neither HOME nor the password entry gives a home folder.
  std::filesystem::path home = "/tmp";
  if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0')
    home = value;
  else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
    home = user->pw_dir;
  return home / ".config" / "vtpad" / "certificates";
}

}  // namespace

std::optional<std::filesystem::path> store_folder(std::wstring_view name) {
  std::string folder;
  for (wchar_t c : name) {
    const bool plain = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
    if (!plain) return std::nullopt;
    // Lower-case letters are shifted to upper case, so "Root_1" becomes "ROOT_1". Since only
    // letters, digits and underscores get through, no separator or dot can lead out of the root.
    folder += static_cast<char>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
  }
  // An empty name would name the root itself, so it is refused.
  if (folder.empty()) return std::nullopt;
  return stores_root() / folder;
}

}  // namespace vtpad_certstore
