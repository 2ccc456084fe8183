// usage: regsvr [-u] LIBRARY...
// Registers each library in the user's registry stand-in (VTPAD_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/vtpad/registry, else ~/.config/vtpad/registry); -u removes the registration.
// Says on standard output what it did and on standard error what failed; the exit status is 0
// when every library succeeded, 1 when one failed, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <vector>

#include "self_registration.h"

namespace {

int usage() {
  std::fputs("usage: regsvr [-u] LIBRARY...\n"
             "  registers each in-process library in the user's registry; -u removes it again\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  registration what = registration::add;
  std::vector<const char*> libraries;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0) {
      what = registration::remove;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else {
      libraries.push_back(argv[i]);
    }
  }
  if (libraries.empty()) return usage();
  int status = 0;
  for (const char* library : libraries) {
    const registration_result result = run_self_registration(library, what);
    std::fprintf(result.succeeded ? stdout : stderr, "regsvr: %s\n", result.message.c_str());
    if (!result.succeeded) status = 1;
  }
  return status;
}
