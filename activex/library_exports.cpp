// The five entry points of the in-process server.
#include <cwctype>

#include "activex_app.hpp"
#include "class_factory.hpp"
#include "device/device_facade.hpp"
#include "registration.hpp"
#include "wacom/wacom_threads.hpp"

#define VTPAD_EXPORT extern "C" __attribute__((visibility("default")))

// Besides the module's locks, a thread of the Wacom support that has not been joined yet still
// runs code of this library.
VTPAD_EXPORT HRESULT DllCanUnloadNow() {
  using namespace websocket::applications::vtpadserver;
  return _AtlModule.GetLockCount() == 0 && !wacom_mode() && wacom_threads::all_joined() ? S_OK : S_FALSE;
}

VTPAD_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = FindClassFactory(rclsid);
  if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(riid, ppv);
}

VTPAD_EXPORT HRESULT DllRegisterServer() { return RegisterControlLibrary(); }

VTPAD_EXPORT HRESULT DllUnregisterServer() { return UnregisterControlLibrary(); }

namespace {

// "user" in any case, the terminating NUL compared as well: "users" does not count.
bool is_user(const OLECHAR* command_line) {
  const char16_t user[] = u"user";
  for (int i = 0;; ++i) {
    if (std::towlower(static_cast<wint_t>(command_line[i])) != static_cast<wint_t>(user[i])) return false;
    if (user[i] == 0) return true;
  }
}

}  // namespace

VTPAD_EXPORT HRESULT DllInstall(BOOL install, const OLECHAR* command_line) {
  if (command_line != nullptr && is_user(command_line)) SetPerUserRegistration();
  if (!install) return DllUnregisterServer();
  const HRESULT hr = DllRegisterServer();
  if (FAILED(hr)) DllUnregisterServer();
  return hr;
}
