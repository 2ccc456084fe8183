// libVTPadActiveX.so as CoFreeUnusedLibraries sees it: this program keeps no handle of its own,
// so the library goes when its DllCanUnloadNow allows it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "test_page.hpp"
#include "vtpad_activex_interfaces.h"
#include "vtpadsim_control.h"

namespace activex_test {
namespace {

std::string library_path() {
  char self[PATH_MAX] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  return std::filesystem::canonical(std::filesystem::path(self).parent_path() / "libVTPadActiveX.so").string();
}

bool library_is_loaded() {
  void* handle = ::dlopen(library_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

TEST(ActiveXUnload, AHeldClassFactoryKeepsTheLibraryLoaded) {
  char pattern[] = "/tmp/vtpad-activex-unload-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  ::setenv("VTPAD_REGISTRY_DIR", pattern, 1);
  // Registered through a handle that is closed again at once.
  void* handle = ::dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto register_server = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(register_server, nullptr);
  ASSERT_EQ(register_server(), S_OK);
  ::dlclose(handle);
  ASSERT_FALSE(library_is_loaded());

  vtpadsim_reset();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_VTPadActiveXServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CoFreeUnusedLibraries();
  ASSERT_TRUE(library_is_loaded());  // the factory's code is still there
  {
    test_page page;
    page.run([&] {
      IVTPadActiveXServer* control = nullptr;
      EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVTPadActiveXServer, reinterpret_cast<void**>(&control)), S_OK);
      if (control != nullptr) control->Release();
    });
  }
  CoFreeUnusedLibraries();
  EXPECT_TRUE(library_is_loaded());
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(library_is_loaded());  // this program held nothing else
  ::unsetenv("VTPAD_REGISTRY_DIR");
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace activex_test
