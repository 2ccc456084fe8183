// libVTPadActiveX.so as containers meet it: registered in a registry of its own, found by class
// identifier, and driven by a page.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "library_path.hpp"
#include "test_page.hpp"
#include "vtpad_activex_interfaces.h"
#include "vtpadsim_control.h"
#include "win_registry.h"
#include "test_folders.hpp"

namespace activex_test {
namespace {

// Holds the library's five exported entry points, looked up by name. A member stays null if the
// library could not be opened or does not export that name.
struct entries {
  HRESULT (*register_server)() = nullptr;
  HRESULT (*unregister_server)() = nullptr;
  HRESULT (*install)(BOOL, const OLECHAR*) = nullptr;
  HRESULT (*can_unload_now)() = nullptr;
  HRESULT (*get_class_object)(REFCLSID, REFIID, void**) = nullptr;
};

// The library is opened only on the first call, and the result is cached in a function-local
// static. RTLD_NOW binds every symbol at load time. The handle is not kept, so nothing here closes
// the library and the pointers stay valid for the rest of the run. If dlopen fails, all five
// members stay null.
const entries& library() {
  static const entries e = [] {
    entries found;
    void* handle = ::dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return found;
    found.register_server = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    found.unregister_server = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllUnregisterServer"));
    found.install = reinterpret_cast<HRESULT (*)(BOOL, const OLECHAR*)>(::dlsym(handle, "DllInstall"));
    found.can_unload_now = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllCanUnloadNow"));
    found.get_class_object = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(::dlsym(handle, "DllGetClassObject"));
    return found;
  }();
  return e;
}

// StringFromGUID2 writes the braced form: 38 characters plus a nul. The buffer therefore holds 39
// units, and the copy takes only the first 38.
std::wstring guid_text(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return std::wstring(text, text + 38);
}

// Existence is tested by opening the key for reading. An open that fails for any reason, not only
// absence, counts as missing.
bool key_exists(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// A REG_SZ value as UTF-16, or "<none>".
std::u16string text_value(HKEY root, const std::wstring& key, const wchar_t* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return u"<none>";
  // The buffer is zero-filled, so a value shorter than 1024 units ends in a nul even if it was
  // stored without one. size is in bytes, as RegQueryValueExW expects.
  char16_t data[1024] = {};
  DWORD size = sizeof data, type = 0;
  const LSTATUS status = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return u"<none>";
  return std::u16string(data);
}

// Widens each byte to one UTF-16 unit. This matches registry text only when the input is ASCII.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// For the whole suite, points the library's registry at a fresh folder through VTPAD_REGISTRY_DIR.
// The tests share that registry and build on one another's state.
class ActiveXLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_folder_ = test_support::fresh_folder("activex");
    ASSERT_FALSE(registry_folder_.empty());
    ::setenv("VTPAD_REGISTRY_DIR", registry_folder_.c_str(), 1);
    // setenv runs before the first library() call, so the variable is already set when the library
    // is loaded. A null register_server means dlopen failed or the export is missing; dlerror then
    // gives the reason.
    ASSERT_NE(library().register_server, nullptr) << ::dlerror();
  }
  static void TearDownTestSuite() {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    std::filesystem::remove_all(registry_folder_);
  }
  static std::wstring class_key() { return L"CLSID\\" + guid_text(CLSID_VTPadActiveXServer); }

  // Static, so the folder made in SetUpTestSuite is still known to TearDownTestSuite.
  static std::filesystem::path registry_folder_;
};

std::filesystem::path ActiveXLibrary::registry_folder_;

TEST_F(ActiveXLibrary, RegistersTheControlItsCategoriesAndTypeLibraryAndRemovesThem) {
  ASSERT_EQ(library().register_server(), S_OK);
  const std::wstring key = class_key();
  // Registering again replaces the class key whole.
  HKEY stray = nullptr;
  // A subkey is planted under the existing class key. It must be gone after the second
  // registration, which shows the key is rebuilt rather than merged.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (key + L"\\Stray").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &stray, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(stray);
  ASSERT_EQ(library().register_server(), S_OK);
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, key + L"\\Stray"));

  EXPECT_EQ(text_value(HKEY_CLASSES_ROOT, key, nullptr), u"VTPadActiveXServer Class");
  // InprocServer32 holds the resolved path of the library. The expected value is therefore
  // canonicalised from the /proc/self/exe-based path.
  EXPECT_EQ(text_value(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr),
            u16(std::filesystem::canonical(library_path()).string()));
  EXPECT_EQ(text_value(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel"), u"Apartment");
  const std::wstring libid = guid_text(LIBID_VTPadActiveXLib);
  // The TypeLib default value is the library identifier in braced form. The wide text is narrowed
  // byte by byte and widened again, which leaves ASCII unchanged.
  EXPECT_EQ(text_value(HKEY_CLASSES_ROOT, key + L"\\TypeLib", nullptr), u16(std::string(libid.begin(), libid.end())));
  EXPECT_EQ(text_value(HKEY_CLASSES_ROOT, key + L"\\Version", nullptr), u"1.0");
  EXPECT_EQ(text_value(HKEY_CLASSES_ROOT, key + L"\\ProgID", nullptr), u"Vantorel.VTPadActiveXServer");
  EXPECT_EQ(text_value(HKEY_CLASSES_ROOT, L"Vantorel.VTPadActiveXServer", nullptr), u"VTPadActiveXServer Class");
  // Both category keys are checked for presence only; they carry no values here.
  EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, key + L"\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}"));
  EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, key + L"\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"));
  EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, L"TypeLib\\" + guid_text(LIBID_VTPadActiveXLib) + L"\\1.0"));

  // Unregistering removes the class key, the ProgID key and the whole type library key. The shared
  // CLSID parent key is left in place.
  ASSERT_EQ(library().unregister_server(), S_OK);
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, key));
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, L"Vantorel.VTPadActiveXServer"));
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, L"TypeLib\\" + guid_text(LIBID_VTPadActiveXLib)));
  EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, L"CLSID"));
}

TEST_F(ActiveXLibrary, PageCreatesTheControlByClassIdentifierAndTalksToIt) {
  vtpadsim_reset();
  ASSERT_EQ(library().register_server(), S_OK);
  IClassFactory* factory = nullptr;
  // A class identifier the library does not serve is refused with CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(library().get_class_object(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(library().get_class_object(CLSID_VTPadActiveXServer, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  test_page page;
  // page.run carries the lambda's return value back. The control created on the page's thread can
  // then be used in later page.run calls.
  IVTPadActiveXServer* control = page.run([&] {
    IVTPadActiveXServer* created = nullptr;
    IUnknown* outer = factory;
    IUnknown* aggregated = nullptr;
    // A non-null outer unknown asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_VTPadActiveXServer, nullptr, CLSCTX_INPROC_SERVER, IID_IVTPadActiveXServer,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    return created;
  });
  ASSERT_NE(control, nullptr);
  // A live control keeps the library from unloading.
  EXPECT_EQ(library().can_unload_now(), S_FALSE);

  // The handler is made with new and given up through its own Release on the page's thread, near
  // the end of the test.
  auto* handler = new script_receiver(script_receiver::kind::function);
  page.run([&] {
    EXPECT_EQ(control->put_onmessage(handler), S_OK);
    bstr message(request("TOKEN_CMD_GET_SERVER_VERSION"));
    EXPECT_EQ(control->send(message.b), S_OK);
  });
  // The answer arrives asynchronously, so the test waits for the first text before reading it.
  ASSERT_TRUE(handler->received.wait_for(1));
  EXPECT_EQ(field(handler->received.texts()[0], "TOKEN_PARAM_VERSION"), "3.1.0.0");

  page.run([&] { control->Release(); });
  // The handler still keeps the event object, whose code is in the library.
  EXPECT_EQ(library().can_unload_now(), S_FALSE);
  page.run([&] {
    // The event object kept by the handler outlives the control and still reads back the delivered
    // text.
    EXPECT_EQ(read_data(handler->kept_event), handler->received.texts()[0]);
    handler->Release();
  });
  EXPECT_EQ(library().can_unload_now(), S_FALSE);  // the factory this test holds counts as a lock
  // A balanced LockServer pair leaves only the factory reference holding the library.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(library().can_unload_now(), S_FALSE);
  factory->Release();
  // Once the factory is released, nothing holds the library, and S_OK reports that it may unload.
  EXPECT_EQ(library().can_unload_now(), S_OK);
}

// Last: "user" switches registration to per-user for the rest of the process.
TEST_F(ActiveXLibrary, InstallRegistersPerUserOnlyForTheWordUser) {
  const std::wstring per_user_key = L"Software\\Classes\\" + class_key();
  // "users" is not the word "user", so DllInstall registers machine-wide under HKEY_CLASSES_ROOT.
  // A null command line is also accepted, here for unregistration.
  ASSERT_EQ(library().install(TRUE, u"users"), S_OK);
  EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, class_key()));
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, per_user_key));
  ASSERT_EQ(library().install(FALSE, nullptr), S_OK);
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, class_key()));

  // The word is matched without regard to case: "USER" registers per user and "User" unregisters
  // per user.
  ASSERT_EQ(library().install(TRUE, u"USER"), S_OK);
  // In this registry, a per-user registration does not show through HKEY_CLASSES_ROOT.
  EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, class_key()));
  EXPECT_EQ(text_value(HKEY_CURRENT_USER, per_user_key + L"\\InprocServer32", L"ThreadingModel"), u"Apartment");
  ASSERT_EQ(library().install(FALSE, u"User"), S_OK);
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, per_user_key));
  // Removing the per-user class leaves its parent CLSID key under Software\Classes.
  EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID"));
}

}  // namespace
}  // namespace activex_test
