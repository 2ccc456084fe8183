/*
 * Loads the signature COM library from the test program's own folder and registers it into a fresh
 * registry folder for the suite. Objects are then created by class identifier through
 * CoCreateInstance, as a caller would create them. SetUpTestSuite must run before any helper
 * creates an object, because it is what registers the library. TearDownTestSuite removes that
 * folder again. The helpers fill a utilities object with fixed pad properties and points, read the
 * points back through the interfaces, and convert between byte vectors and VT_UI1 safe-array
 * VARIANTs.
 */
#include "com_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/signature_point.h"
#include "test_folders.hpp"

// Set once per suite; TearDownTestSuite removes the folder it names.
std::filesystem::path SigComTest::registry_folder_;

// Gives an empty vector for anything that is not a byte-array VARIANT with an array. The count is
// upper - lower + 1, so bounds 0..3 give four bytes, and the initial 0 and -1 give none.
std::vector<BYTE> variant_holder::bytes() const {
  if (v.vt != (VT_ARRAY | VT_UI1) || v.parray == nullptr) return {};
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  std::vector<BYTE> out(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + (upper - lower + 1));
  SafeArrayUnaccessData(v.parray);
  return out;
}

// Builds a zero-based array of bytes.size() elements, now owned by v and freed by VariantClear,
// for example in variant_holder. For no bytes memcpy is skipped, and bytes() reads the empty array
// back as an empty vector.
void make_byte_variant(VARIANT* v, const std::vector<BYTE>& bytes) {
  VariantInit(v);
  v->vt = VT_ARRAY | VT_UI1;
  v->parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(v->parray, &data);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(v->parray);
}

std::filesystem::path library_path() {
  char self[PATH_MAX] = {};
  // readlink does not terminate its output, so the buffer starts zeroed and one byte is kept back.
  // A failed read yields an empty path.
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  return std::filesystem::path(self).parent_path() / "libvantoSignatureComUtils.so";
}

const library_entries& library() {
  // Loaded once per process by this static initializer. The handle is never closed, so the
  // function pointers stay valid for every test. If dlopen fails, all four stay null, which
  // SetUpTestSuite reports with dlerror.
  static const library_entries entries = [] {
    library_entries e;
    void* handle = ::dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return e;
    e.register_server = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    e.unregister_server = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllUnregisterServer"));
    e.can_unload_now = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllCanUnloadNow"));
    e.get_class_object =
        reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(handle, "DllGetClassObject"));
    return e;
  }();
  return entries;
}

void SigComTest::SetUpTestSuite() {
  registry_folder_ = test_support::fresh_folder("sigcom");
  ASSERT_FALSE(registry_folder_.empty());
  ::setenv("VTPAD_REGISTRY_DIR", registry_folder_.c_str(), 1);
  ASSERT_NE(library().register_server, nullptr) << ::dlerror();
  ASSERT_EQ(library().register_server(), S_OK);
}

void SigComTest::TearDownTestSuite() {
  ::unsetenv("VTPAD_REGISTRY_DIR");
  std::filesystem::remove_all(registry_folder_);
}

com_ptr<ISignaturePoints> SigComTest::new_points() {
  com_ptr<ISignaturePoints> points;
  EXPECT_EQ(CoCreateInstance(CLSID_SignaturePoints, nullptr, CLSCTX_INPROC_SERVER, IID_ISignaturePoints,
                             points.put_void()),
            S_OK);
  return points;
}

com_ptr<ISignatureUtilsLib> SigComTest::new_utils() {
  com_ptr<ISignatureUtilsLib> utils;
  EXPECT_EQ(CoCreateInstance(CLSID_SignatureUtilsLib, nullptr, CLSCTX_INPROC_SERVER, IID_ISignatureUtilsLib,
                             utils.put_void()),
            S_OK);
  return utils;
}

// Sets fixed pad properties: 250 Hz, pressure up to 1024, a 4096 × 2048 sensor at 1000, a 640 ×
// 320 display at 96, and model 23. The points are added through the list the object itself
// returns.
com_ptr<ISignatureUtilsLib> SigComTest::utils_with(const std::vector<SignaturePoint>& points) {
  com_ptr<ISignatureUtilsLib> utils = new_utils();
  EXPECT_EQ(utils->put_SampleRate(250), S_OK);
  EXPECT_EQ(utils->put_MaxPressure(1024), S_OK);
  EXPECT_EQ(utils->put_SensorWidth(4096), S_OK);
  EXPECT_EQ(utils->put_SensorHeight(2048), S_OK);
  EXPECT_EQ(utils->put_SensorXResolution(1000), S_OK);
  EXPECT_EQ(utils->put_SensorYResolution(1000), S_OK);
  EXPECT_EQ(utils->put_DisplayWidth(640), S_OK);
  EXPECT_EQ(utils->put_DisplayHeight(320), S_OK);
  EXPECT_EQ(utils->put_DisplayResolution(96), S_OK);
  EXPECT_EQ(utils->put_ModelType(23), S_OK);
  com_ptr<ISignaturePoints> list;
  EXPECT_EQ(utils->get_SignaturePoints(list.put()), S_OK);
  for (const SignaturePoint& p : points) EXPECT_EQ(list->Add(p.x, p.y, p.p, p.t), S_OK);
  return utils;
}

std::vector<SignaturePoint> SigComTest::points_of(ISignatureUtilsLib* utils) {
  com_ptr<ISignaturePoints> list;
  EXPECT_EQ(utils->get_SignaturePoints(list.put()), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  // A count of zero gives an empty vector. Each time is read into a LONG first, then copied into
  // p.t.
  std::vector<SignaturePoint> points(static_cast<std::size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    SignaturePoint& p = points[static_cast<std::size_t>(i)];
    LONG t = 0;
    EXPECT_EQ(list->GetSignaturePoint(&p.x, &p.y, &p.p, &t, i), S_OK);
    p.t = t;
  }
  return points;
}

// Two strokes at 250 Hz, whole sensor units, as a pad reports them.
std::vector<SignaturePoint> SigComTest::sample_points() {
  std::vector<SignaturePoint> points;
  int32_t t = 0;
  // Each stroke has 40 points 4 apart, so the first runs t 0..156, and the extra 40 starts the
  // second at 200. Pressure is 0 at both ends of a stroke and 200 + 10 * (i % 30) between. x steps
  // 60 per point and 1500 per stroke; y switches by 300 every five points and rises 10 per point.
  for (int stroke = 0; stroke < 2; ++stroke) {
    for (int i = 0; i < 40; ++i, t += 4) {
      const double p = (i == 0 || i == 39) ? 0 : 200 + 10 * (i % 30);
      points.push_back({500.0 + 60 * i + 1500 * stroke, 800.0 + 300 * ((i / 5) % 2) + 10 * i, p, t, 0});
    }
    t += 40;
  }
  return points;
}
