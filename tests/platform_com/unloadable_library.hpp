// An in-process server as CoFreeUnusedLibraries sees it from a program that keeps no handle of
// its own: registered in a registry of its own through a handle that is closed again at once,
// so that unloading it really unloads it.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "win_com.h"

namespace com_test {

class unloadable_library {
 public:
  explicit unloadable_library(std::filesystem::path path) : path_(std::filesystem::canonical(path).string()) {
    // In the build's test output, where a program that dies before removing it leaves it.
    std::string pattern = std::string(std::getenv("VTPAD_TEST_OUTPUT")) + "/unload-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) registry_folder_ = pattern;
    ::setenv("VTPAD_REGISTRY_DIR", registry_folder_.c_str(), 1);
  }
  ~unloadable_library() {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    if (!registry_folder_.empty()) std::filesystem::remove_all(registry_folder_);
  }
  unloadable_library(const unloadable_library&) = delete;
  unloadable_library& operator=(const unloadable_library&) = delete;

  // DllRegisterServer's answer, or E_FAIL when the library or the entry cannot be found.
  HRESULT register_server() const {
    void* handle = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    const HRESULT hr = entry != nullptr ? entry() : E_FAIL;
    ::dlclose(handle);
    return hr;
  }

  bool is_loaded() const {
    void* handle = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
  }

 private:
  std::string path_;
  std::filesystem::path registry_folder_;
};

}  // namespace com_test
