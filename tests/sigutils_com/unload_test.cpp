// The library as CoFreeUnusedLibraries sees it: this program keeps no handle of its own, so the
// library goes when its DllCanUnloadNow allows it, and whatever still points into it then breaks.
#include "com_fixture.h"
#include "unloadable_library.hpp"

namespace {

class SigComUnload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(library_.register_server(), S_OK);
    ASSERT_FALSE(library_.is_loaded());
  }

  com_test::unloadable_library library_{library_path()};
};

TEST_F(SigComUnload, AHeldClassFactoryKeepsTheLibraryLoaded) {
  for (const CLSID* clsid : {&CLSID_SignaturePoints, &CLSID_SignatureUtilsLib}) {
    com_ptr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void()), S_OK);
    CoFreeUnusedLibraries();
    ASSERT_TRUE(library_.is_loaded());  // the factory's code and data are still there
    com_ptr<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.put_void()), S_OK);
    object.reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(library_.is_loaded());
    factory.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(library_.is_loaded());  // this program held nothing else
  }
}

TEST_F(SigComUnload, ObjectsAndLocksKeepTheLibraryLoaded) {
  com_ptr<ISignaturePoints> points;
  ASSERT_EQ(CoCreateInstance(CLSID_SignaturePoints, nullptr, CLSCTX_INPROC_SERVER, IID_ISignaturePoints,
                             points.put_void()),
            S_OK);
  CoFreeUnusedLibraries();
  ASSERT_TRUE(library_.is_loaded());
  EXPECT_EQ(points->Add(1, 2, 3, 4), S_OK);
  points.reset();

  com_ptr<IClassFactory> factory;
  auto get_factory = [&] {
    return CoGetClassObject(CLSID_SignatureUtilsLib, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                            factory.put_void());
  };
  ASSERT_EQ(get_factory(), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  CoFreeUnusedLibraries();
  ASSERT_TRUE(library_.is_loaded());
  ASSERT_EQ(get_factory(), S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(library_.is_loaded());
}

}  // namespace
