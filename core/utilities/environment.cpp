#include "utilities/environment.hpp"

#include <vector>

#include "win_environment.h"

namespace utilities {

tstring get_environment_variable(const tstring& name) {
  // The value may change between asking for its size and reading it: ask again.
  std::vector<wchar_t> buffer(1);
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return tstring(buffer.data(), n);
    buffer.resize(n);
  }
}

}  // namespace utilities
