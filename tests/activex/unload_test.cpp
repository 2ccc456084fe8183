// libVTPadActiveX.so as CoFreeUnusedLibraries sees it: this program keeps no handle of its own,
// so the library goes when its DllCanUnloadNow allows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "library_path.hpp"
#include "test_page.hpp"
#include "unloadable_library.hpp"
#include "vtpad_activex_interfaces.h"
#include "vtpadsim_control.h"

namespace activex_test {
namespace {

TEST(ActiveXUnload, AHeldClassFactoryKeepsTheLibraryLoaded) {
  com_test::unloadable_library library(library_path());
  ASSERT_EQ(library.register_server(), S_OK);
  ASSERT_FALSE(library.is_loaded());

  vtpadsim_reset();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_VTPadActiveXServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CoFreeUnusedLibraries();
  ASSERT_TRUE(library.is_loaded());  // the factory's code is still there
  {
    test_page page;
    page.run([&] {
      IVTPadActiveXServer* control = nullptr;
      EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVTPadActiveXServer, reinterpret_cast<void**>(&control)), S_OK);
      if (control != nullptr) control->Release();
    });
  }
  CoFreeUnusedLibraries();
  EXPECT_TRUE(library.is_loaded());
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(library.is_loaded());  // this program held nothing else
}

}  // namespace
}  // namespace activex_test
