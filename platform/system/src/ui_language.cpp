#include <cstdlib>
#include <cstring>

#include "control_state.hpp"
#include "win_locale.h"

LANGID GetUserDefaultUILanguage() {
  if (const auto fixed = vtpad_system_detail::ui_language_override()) return *fixed;
  // The first of these that is set and not empty decides, as for message catalogues.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::strncmp(value, "de", 2) == 0 ? 0x0407 : 0x0409;
  }
  return 0x0409;
}
