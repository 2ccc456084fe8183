// Where the control library lies: next to the test program, as the build puts it.
#pragma once

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace activex_test {

inline std::filesystem::path library_path() {
  char self[PATH_MAX] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  return std::filesystem::path(self).parent_path() / "libVTPadActiveX.so";
}

}  // namespace activex_test
