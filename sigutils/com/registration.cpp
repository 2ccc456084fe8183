#include "com/registration.h"

#include "com/object_map.h"
#include "com/signature_com_interfaces.h"
#include "com_registrar.h"

namespace {

const wchar_t kAppName[] = L"vantoSignatureComUtils";
const wchar_t kAppKeyByModule[] = L"AppID\\vantoSignatureComUtils.DLL";
const wchar_t kTypeLibName[] = L"vantoSignatureComUtilsLib";
const wchar_t kTypeLibVersion[] = L"1.1";
// The automation marshaller, for the type library's dual interfaces.
const wchar_t kOleAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring ClassKey(REFCLSID clsid) { return L"CLSID\\" + GuidText(clsid); }
std::wstring TypeLibKey() { return L"TypeLib\\" + GuidText(LIBID_vantoSignatureComUtilsLib); }
std::wstring InterfaceKey(REFIID iid) { return L"Interface\\" + GuidText(iid); }

const ClassesRegistry classes;

// Script 3000: the application identifier.
HRESULT RegisterAppId() {
  const std::wstring appId = GuidText(APPID_vantoSignatureComUtils);
  HRESULT hr = classes.SetText(L"AppID\\" + appId, nullptr, kAppName);
  if (SUCCEEDED(hr)) hr = classes.SetText(kAppKeyByModule, L"AppID", appId);
  return hr;
}

// Scripts 3001 and 3002: one class, its key replaced whole.
HRESULT RegisterClass(const ObjectMapEntry& entry) {
  const std::wstring key = ClassKey(*entry.pclsid);
  HRESULT hr = classes.RemoveTree(key);
  if (SUCCEEDED(hr)) hr = classes.SetText(key, nullptr, entry.szDescription);
  if (SUCCEEDED(hr)) hr = classes.CreateKey(key + L"\\Programmable");
  if (SUCCEEDED(hr)) hr = classes.SetText(key + L"\\InprocServer32", nullptr, ModulePath());
  if (SUCCEEDED(hr)) hr = classes.SetText(key + L"\\InprocServer32", L"ThreadingModel", L"Both");
  if (SUCCEEDED(hr)) hr = classes.SetText(key, L"AppID", GuidText(APPID_vantoSignatureComUtils));
  if (SUCCEEDED(hr)) hr = classes.SetText(key + L"\\TypeLib", nullptr, GuidText(LIBID_vantoSignatureComUtilsLib));
  if (SUCCEEDED(hr)) hr = classes.SetText(key + L"\\Version", nullptr, kTypeLibVersion);
  return hr;
}

HRESULT RegisterInterface(REFIID iid, const wchar_t* szName) {
  return classes.RegisterInterface(iid, szName, kOleAutomationProxy, LIBID_vantoSignatureComUtilsLib, kTypeLibVersion);
}

// What registering the type library enters: the library and its two dual interfaces.
HRESULT RegisterTypeLibrary() {
  HRESULT hr =
      classes.RegisterTypeLibrary(LIBID_vantoSignatureComUtilsLib, kTypeLibVersion, kTypeLibName, ModulePath());
  if (SUCCEEDED(hr)) hr = RegisterInterface(IID_ISignaturePoints, L"ISignaturePoints");
  if (SUCCEEDED(hr)) hr = RegisterInterface(IID_ISignatureUtilsLib, L"ISignatureUtilsLib");
  return hr;
}

HRESULT UnregisterTypeLibrary() {
  HRESULT hr = classes.RemoveTree(TypeLibKey() + L"\\" + kTypeLibVersion);
  if (SUCCEEDED(hr)) hr = classes.RemoveKeyIfEmpty(TypeLibKey());
  if (SUCCEEDED(hr)) hr = classes.RemoveTree(InterfaceKey(IID_ISignaturePoints));
  if (SUCCEEDED(hr)) hr = classes.RemoveTree(InterfaceKey(IID_ISignatureUtilsLib));
  return hr;
}

}  // namespace

// Any address inside the library names it.
std::wstring ModulePath() { return ModuleFileName(reinterpret_cast<const void*>(&RegisterLibrary)); }

HRESULT RegisterLibrary() {
  return ClassesRegistry::AsOneChange([] {
    // The AppID keys only tie the classes to DCOM settings, which an in-process library never
    // uses; failing to write them must not keep callers from the classes and the type library.
    RegisterAppId();
    for (const ObjectMapEntry& entry : ObjectMap())
      if (HRESULT hr = RegisterClass(entry); FAILED(hr)) return hr;
    return RegisterTypeLibrary();
  });
}

HRESULT UnregisterLibrary() {
  return ClassesRegistry::AsOneChange([] {
    classes.RemoveTree(L"AppID\\" + GuidText(APPID_vantoSignatureComUtils));
    classes.RemoveTree(kAppKeyByModule);
    for (const ObjectMapEntry& entry : ObjectMap())
      if (HRESULT hr = classes.RemoveTree(ClassKey(*entry.pclsid)); FAILED(hr)) return hr;
    return UnregisterTypeLibrary();
  });
}
