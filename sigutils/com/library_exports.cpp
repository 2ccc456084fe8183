// The four entry points of the in-process server.
#include "com/module_lock.h"
#include "com/object_map.h"
#include "com/registration.h"

// Exports the four functions a COM in-process server provides: the unload check from the module
// lock count, class objects from the object map, and registration and its removal.
#define VTSIG_EXPORT extern "C" __attribute__((visibility("default")))

// S_FALSE while any object or server lock still holds a count.
VTSIG_EXPORT HRESULT DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

VTSIG_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* pFactory = FindClassFactory(rclsid);
  if (pFactory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return pFactory->QueryInterface(riid, ppv);
}

VTSIG_EXPORT HRESULT DllRegisterServer() { return RegisterLibrary(); }

VTSIG_EXPORT HRESULT DllUnregisterServer() { return UnregisterLibrary(); }
