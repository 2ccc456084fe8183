#include <cstdlib>
#include <cwchar>

#include "com_fixture.h"
#include "win_registry.h"
#include "win_version.h"
#include "test_folders.hpp"

namespace {

class SigComShell : public SigComTest {};

// StringFromGUID2 writes the braced form, 38 characters plus a terminator, into 39 OLECHARs. Only
// the 38 characters are kept.
std::wstring guid_text(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return std::wstring(text, text + 38);
}

// The key is opened for reading only to test that it exists, and is closed again at once.
bool key_exists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A text value, or "<none>".
std::u16string text_value(const std::wstring& path, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<none>";
  // The buffer is zeroed, and the registry is offered two bytes less than its size. This keeps at
  // least one char16_t 0 at the end, so the u16string constructor below always finds a terminator,
  // even when the value fills the space.
  char16_t data[1024] = {};
  DWORD size = sizeof data - 2, type = 0;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  // A value of any type other than REG_SZ counts as absent, just like a missing key or a failed
  // read.
  if (status != ERROR_SUCCESS || type != REG_SZ) return u"<none>";
  return std::u16string(data);
}

// Each wchar_t code unit is widened to char16_t one by one, so paths built as wstrings can be
// compared with the values read.
std::u16string u16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Registration in a registry of its own, so that removing it leaves the suite's registry alone.
class scratch_registry {
 public:
  // VTPAD_REGISTRY_DIR points at a fresh folder for the object's lifetime. The destructor writes
  // back the value read here and deletes the folder.
  scratch_registry() {
    folder_ = test_support::fresh_folder("sigcom-reg");
    previous_ = std::getenv("VTPAD_REGISTRY_DIR");
    ::setenv("VTPAD_REGISTRY_DIR", folder_.c_str(), 1);
  }
  ~scratch_registry() {
    ::setenv("VTPAD_REGISTRY_DIR", previous_.c_str(), 1);
    std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path folder_;
  std::string previous_;
};

TEST_F(SigComShell, RegistrationWritesTheClassesAndUnregistrationRemovesThem) {
  scratch_registry registry;
  const std::wstring app_id = guid_text(APPID_vantoSignatureComUtils);
  const std::wstring lib_id = guid_text(LIBID_vantoSignatureComUtilsLib);
  const std::wstring utils_key = L"CLSID\\" + guid_text(CLSID_SignatureUtilsLib);
  const std::wstring points_key = L"CLSID\\" + guid_text(CLSID_SignaturePoints);

  // register_server is called twice on purpose: the stray subkey created between the two calls
  // must be gone after the second.
  ASSERT_EQ(library().register_server(), S_OK);
  // A second registration replaces the class keys whole: what was added by hand goes.
  HKEY stray = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (utils_key + L"\\Stray").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &stray, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(stray);
  ASSERT_EQ(library().register_server(), S_OK);
  EXPECT_FALSE(key_exists(utils_key + L"\\Stray"));

  EXPECT_EQ(text_value(L"AppID\\" + app_id, nullptr), u"vantoSignatureComUtils");
  EXPECT_EQ(text_value(L"AppID\\vantoSignatureComUtils.DLL", L"AppID"), u16(app_id));
  const std::pair<std::wstring, std::u16string> classes[] = {{utils_key, u"SignatureUtilsLib Class"},
                                                             {points_key, u"SignaturePoints Class"}};
  for (const auto& [key, description] : classes) {
    EXPECT_EQ(text_value(key, nullptr), description);
    EXPECT_EQ(text_value(key, L"AppID"), u16(app_id));
    EXPECT_TRUE(key_exists(key + L"\\Programmable"));
    // The server path is compared in canonical form against the canonical path of the library
    // under test.
    EXPECT_EQ(text_value(key + L"\\InprocServer32", nullptr), u16(std::filesystem::canonical(library_path()).wstring()));
    EXPECT_EQ(text_value(key + L"\\InprocServer32", L"ThreadingModel"), u"Both");
    EXPECT_EQ(text_value(key + L"\\TypeLib", nullptr), u16(lib_id));
    EXPECT_EQ(text_value(key + L"\\Version", nullptr), u"1.1");
  }
  EXPECT_EQ(text_value(L"TypeLib\\" + lib_id + L"\\1.1", nullptr), u"vantoSignatureComUtilsLib");
  EXPECT_TRUE(key_exists(L"Interface\\" + guid_text(IID_ISignatureUtilsLib)));

  // The classes are now found by identifier.
  com_ptr<ISignatureUtilsLib> utils;
  EXPECT_EQ(CoCreateInstance(CLSID_SignatureUtilsLib, nullptr, CLSCTX_INPROC_SERVER, IID_ISignatureUtilsLib,
                             utils.put_void()),
            S_OK);
  utils.reset();

  ASSERT_EQ(library().unregister_server(), S_OK);
  // Every key the registration wrote must be gone, while the shared roots CLSID and AppID must
  // stay.
  for (const std::wstring& gone :
       {utils_key, points_key, L"AppID\\" + app_id, std::wstring(L"AppID\\vantoSignatureComUtils.DLL"),
        L"TypeLib\\" + lib_id, L"Interface\\" + guid_text(IID_ISignaturePoints),
        L"Interface\\" + guid_text(IID_ISignatureUtilsLib)})
    EXPECT_FALSE(key_exists(gone)) << std::string(gone.begin(), gone.end());
  EXPECT_TRUE(key_exists(L"CLSID"));
  EXPECT_TRUE(key_exists(L"AppID"));
  // With the class keys removed, creating the object fails as an unregistered class.
  EXPECT_EQ(CoCreateInstance(CLSID_SignatureUtilsLib, nullptr, CLSCTX_INPROC_SERVER, IID_ISignatureUtilsLib,
                             utils.put_void()),
            REGDB_E_CLASSNOTREG);
}

TEST_F(SigComShell, ClassFactoriesRefuseAggregationAndUnknownClasses) {
  for (const CLSID* clsid : {&CLSID_SignaturePoints, &CLSID_SignatureUtilsLib}) {
    com_ptr<IClassFactory> factory, again;
    // COM's CoGetClassObject and the library's own get_class_object must answer the very same
    // factory pointer.
    ASSERT_EQ(CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void()), S_OK);
    ASSERT_EQ(library().get_class_object(*clsid, IID_IClassFactory, again.put_void()), S_OK);
    EXPECT_EQ(factory.get(), again.get());  // one shared factory per class

    com_ptr<IUnknown> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, outer.put_void()), S_OK);
    // Outputs are preset to a non-null value to prove that each refusal clears them.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
  }
  void* factory = reinterpret_cast<void*>(1);
  // IID_IDispatch is passed as a class identifier here because it names no class of the library.
  EXPECT_EQ(library().get_class_object(IID_IDispatch, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  // A null output pointer is refused with E_POINTER rather than written through.
  EXPECT_EQ(library().get_class_object(CLSID_SignaturePoints, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(SigComShell, CanUnloadNowFollowsTheObjects) {
  ASSERT_EQ(library().can_unload_now(), S_OK);
  {
    auto points = new_points();
    EXPECT_EQ(library().can_unload_now(), S_FALSE);
    auto utils = new_utils();
    com_ptr<ISignaturePoints> own;
    // The list obtained from the object is a live object of its own. It still holds the library
    // after the object that made it is released.
    ASSERT_EQ(utils->get_SignaturePoints(own.put()), S_OK);  // a list the object made itself
    points.reset();
    EXPECT_EQ(library().can_unload_now(), S_FALSE);
    utils.reset();
    EXPECT_EQ(library().can_unload_now(), S_FALSE);  // the list still lives
  }
  EXPECT_EQ(library().can_unload_now(), S_OK);

  com_ptr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_SignaturePoints, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.put_void()),
            S_OK);
  EXPECT_EQ(library().can_unload_now(), S_FALSE);  // a held factory counts as a lock
  // LockServer(TRUE) balanced by LockServer(FALSE) leaves the lock count where it was, so the held
  // factory alone still keeps the answer at S_FALSE.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(library().can_unload_now(), S_FALSE);
  factory.reset();
  EXPECT_EQ(library().can_unload_now(), S_OK);

  // Freeing unused libraries spares one with a live object and loads it again when asked.
  auto kept = new_points();
  // Freeing with an object alive must leave the library in place, so the following Add on kept
  // still reaches loaded code.
  CoFreeUnusedLibraries();
  EXPECT_EQ(kept->Add(1, 2, 3, 4), S_OK);
  kept.reset();
  CoFreeUnusedLibraries();
  // Once the last object is gone, the second free may unload the library. new_points must then
  // still succeed by loading it again.
  EXPECT_TRUE(new_points());
}

// What the Wacom support does: a new, empty list, the pad's properties, then SignData.
TEST_F(SigComShell, TheWacomCallSequenceGivesNoSignDataForAnEmptyList) {
  auto utils = new_utils();
  auto list = new_points();
  // The list is handed over while empty and filled only later. The second CreateSignData can
  // succeed only if the object reads the list when called, rather than a copy taken in
  // put_SignaturePoints.
  EXPECT_EQ(utils->put_SignaturePoints(list.get()), S_OK);
  EXPECT_EQ(utils->put_MaxPressure(1023), S_OK);
  EXPECT_EQ(utils->put_ModelType(23), S_OK);
  EXPECT_EQ(utils->put_SampleRate(200), S_OK);
  EXPECT_EQ(utils->put_SensorHeight(5000), S_OK);
  EXPECT_EQ(utils->put_SensorWidth(9000), S_OK);
  EXPECT_EQ(utils->put_SensorXResolution(2540), S_OK);
  EXPECT_EQ(utils->put_SensorYResolution(2540), S_OK);
  VARIANT signdata;
  VariantInit(&signdata);
  // 0x20000001 is the answer for a list without points. The output stays VT_EMPTY.
  EXPECT_EQ(utils->CreateSignData(&signdata), static_cast<HRESULT>(0x20000001));
  EXPECT_EQ(signdata.vt, VT_EMPTY);
  list->Add(100, 100, 0, 0);
  list->Add(200, 200, 500, 5);
  EXPECT_EQ(utils->CreateSignData(&signdata), S_OK);
  EXPECT_EQ(signdata.vt, VT_ARRAY | VT_UI1);
  VariantClear(&signdata);
}

TEST_F(SigComShell, CarriesItsVersionRecord) {
  const std::wstring path = std::filesystem::canonical(library_path()).wstring();
  DWORD handle = 0;
  // A size of 0 would mean that no version resource could be read from the file.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  void* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &info, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(info);
  EXPECT_EQ(fixed->dwFileVersionMS, (8u << 16) | 4u);
  EXPECT_EQ(fixed->dwFileVersionLS, (1u << 16) | 2u);

  // The texts, found as a caller finds them: through the translation the record names.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &info, &length));
  // One translation is 4 bytes: a 16-bit language identifier, then a 16-bit code page. The format
  // string joins them as eight hex digits.
  ASSERT_EQ(length, 4u);
  const auto* translation = static_cast<const uint16_t*>(info);
  wchar_t prefix[64];
  std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  const std::pair<const wchar_t*, std::wstring> texts[] = {
      {L"FileVersion", L"8.4.1.2"},
      {L"ProductVersion", L"8.4.1.2"},
      {L"FileDescription", L"Vantorel Signature Utilities (x86)"},
      {L"ProductName", L"Vantorel Signature COM Library"},
      {L"InternalName", L"vantoSignatureUtils"}};
  for (const auto& [name, expected] : texts) {
    ASSERT_TRUE(VerQueryValueW(block.data(), (prefix + std::wstring(name)).c_str(), &info, &length))
        << std::string(name, name + std::wcslen(name));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(info)), expected);
    // The length VerQueryValueW gives for a text counts characters including the terminator, hence
    // size + 1.
    EXPECT_EQ(length, expected.size() + 1);
  }
  EXPECT_FALSE(VerQueryValueW(block.data(), (std::wstring(prefix) + L"Comments").c_str(), &info, &length));
  // ProductName is looked up under a translation the record does not name, and must not be found
  // there.
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040704B0\\ProductName", &info, &length));
}

}  // namespace
