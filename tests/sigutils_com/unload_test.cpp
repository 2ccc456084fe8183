// The library as CoFreeUnusedLibraries sees it: this program keeps no handle of its own, so the
// library goes when its DllCanUnloadNow allows it, and whatever still points into it then breaks.
#include <dlfcn.h>

#include <cstdlib>

#include "com_fixture.h"

namespace {

std::string loaded_path() { return std::filesystem::canonical(library_path()).string(); }

bool library_is_loaded() {
  void* handle = ::dlopen(loaded_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

class SigComUnload : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vtpad-sigcom-unload-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    registry_folder_ = pattern;
    ::setenv("VTPAD_REGISTRY_DIR", pattern, 1);
    // Registered through a handle that is closed again at once.
    void* handle = ::dlopen(loaded_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto register_server = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    ASSERT_NE(register_server, nullptr);
    ASSERT_EQ(register_server(), S_OK);
    ::dlclose(handle);
    ASSERT_FALSE(library_is_loaded());
  }
  void TearDown() override {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    std::filesystem::remove_all(registry_folder_);
  }

  std::filesystem::path registry_folder_;
};

TEST_F(SigComUnload, AHeldClassFactoryKeepsTheLibraryLoaded) {
  for (const CLSID* clsid : {&CLSID_SignaturePoints, &CLSID_SignatureUtilsLib}) {
    com_ptr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void()), S_OK);
    CoFreeUnusedLibraries();
    ASSERT_TRUE(library_is_loaded());  // the factory's code and data are still there
    com_ptr<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.put_void()), S_OK);
    object.reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(library_is_loaded());
    factory.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(library_is_loaded());  // this program held nothing else
  }
}

TEST_F(SigComUnload, ObjectsAndLocksKeepTheLibraryLoaded) {
  com_ptr<ISignaturePoints> points;
  ASSERT_EQ(CoCreateInstance(CLSID_SignaturePoints, nullptr, CLSCTX_INPROC_SERVER, IID_ISignaturePoints,
                             points.put_void()),
            S_OK);
  CoFreeUnusedLibraries();
  ASSERT_TRUE(library_is_loaded());
  EXPECT_EQ(points->Add(1, 2, 3, 4), S_OK);
  points.reset();

  com_ptr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_SignatureUtilsLib, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.put_void()),
            S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  CoFreeUnusedLibraries();
  ASSERT_TRUE(library_is_loaded());
  ASSERT_EQ(CoGetClassObject(CLSID_SignatureUtilsLib, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.put_void()),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(library_is_loaded());
}

}  // namespace
