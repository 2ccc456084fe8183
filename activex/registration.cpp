/*
 * Writes and removes the control's registry entries through ClassesRegistry objects, whose root
 * follows `per_user`. Registering runs the control script (ProgID, then a rebuilt class key), then
 * the category keys, then the type library and its two interface entries. Unregistering removes
 * the categories, the class key, the ProgID and the type library entries in that order. Each step
 * runs only if the one before succeeded, so the first failing HRESULT is what the caller gets.
 * Both sequences are passed as one lambda to ClassesRegistry::AsOneChange, whose result is
 * returned.
 */
#include "registration.hpp"

#include <string>

#include "com_registrar.h"
#include "vtpad_activex_interfaces.h"

namespace {

const wchar_t kProgId[] = L"Vantorel.VTPadActiveXServer";
const wchar_t kClassName[] = L"VTPadActiveXServer Class";
const wchar_t kTypeLibName[] = L"VTPadActiveXLib";
const wchar_t kTypeLibVersion[] = L"1.0";
const wchar_t kSafeForInitializing[] = L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
const wchar_t kSafeForScripting[] = L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
// The automation marshallers: dual interfaces, and dispinterfaces.
const wchar_t kOleAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";
const wchar_t kDispatchProxy[] = L"{00020420-0000-0000-C000-000000000046}";

// Starts false and is only ever set to true, by SetPerUserRegistration.
bool per_user = false;

// A new ClassesRegistry is built on every call, so each step uses the value `per_user` has when
// that step runs.
ClassesRegistry Classes() { return ClassesRegistry(per_user); }

// Any address inside the library names it.
std::wstring ModulePath() { return ModuleFileName(reinterpret_cast<const void*>(&RegisterControlLibrary)); }

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_VTPadActiveXServer); }
std::wstring TypeLibKey() { return L"TypeLib\\" + GuidText(LIBID_VTPadActiveXLib); }

// The control's script: the ProgID, and the class key, replaced whole.
HRESULT RunControlScript() {
  const std::wstring clsid = GuidText(CLSID_VTPadActiveXServer);
  const std::wstring key = ClassKey();
  HRESULT hr = Classes().SetText(kProgId, nullptr, kClassName);
  if (SUCCEEDED(hr)) hr = Classes().SetText(std::wstring(kProgId) + L"\\CLSID", nullptr, clsid);
  // The old class key goes before anything is written under it, so no subkey from an earlier
  // registration survives. If this removal fails, the ProgID entries written above stay and
  // nothing below is written.
  if (SUCCEEDED(hr)) hr = Classes().RemoveTree(key);
  if (SUCCEEDED(hr)) hr = Classes().SetText(key, nullptr, kClassName);
  // The server path is the file of this very module, as found by ModulePath.
  if (SUCCEEDED(hr)) hr = Classes().SetText(key + L"\\InprocServer32", nullptr, ModulePath());
  if (SUCCEEDED(hr)) hr = Classes().SetText(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  if (SUCCEEDED(hr)) hr = Classes().SetText(key + L"\\TypeLib", nullptr, GuidText(LIBID_VTPadActiveXLib));
  if (SUCCEEDED(hr)) hr = Classes().SetText(key + L"\\Version", nullptr, kTypeLibVersion);
  if (SUCCEEDED(hr)) hr = Classes().SetText(key + L"\\ProgID", nullptr, kProgId);
  return hr;
}

HRESULT RegisterCategories() {
  // The trailing backslash lets each category identifier be appended directly as a subkey name.
  const std::wstring key = ClassKey() + L"\\Implemented Categories\\";
  HRESULT hr = Classes().CreateKey(key + kSafeForInitializing);
  if (SUCCEEDED(hr)) hr = Classes().CreateKey(key + kSafeForScripting);
  return hr;
}

// Both interfaces point back to the same library identifier and version as the type library entry.
HRESULT RegisterInterface(REFIID iid, const wchar_t* name, const wchar_t* proxy) {
  return Classes().RegisterInterface(iid, name, proxy, LIBID_VTPadActiveXLib, kTypeLibVersion);
}

// What registering the type library enters: the library and its two interfaces.
HRESULT RegisterTypeLibrary() {
  // The type library is registered as living in the module file itself.
  HRESULT hr = Classes().RegisterTypeLibrary(LIBID_VTPadActiveXLib, kTypeLibVersion, kTypeLibName, ModulePath());
  if (SUCCEEDED(hr)) hr = RegisterInterface(IID_IVTPadActiveXServer, L"IVTPadActiveXServer", kOleAutomationProxy);
  if (SUCCEEDED(hr))
    hr = RegisterInterface(DIID__IVTPadActiveXServerEvents, L"_IVTPadActiveXServerEvents", kDispatchProxy);
  return hr;
}

HRESULT UnregisterTypeLibrary() {
  // The type library key and both interface keys are removed; the class key's own TypeLib subkey
  // goes with the class key.
  HRESULT hr = Classes().RemoveTree(TypeLibKey());
  if (SUCCEEDED(hr)) hr = Classes().RemoveTree(L"Interface\\" + GuidText(IID_IVTPadActiveXServer));
  if (SUCCEEDED(hr)) hr = Classes().RemoveTree(L"Interface\\" + GuidText(DIID__IVTPadActiveXServerEvents));
  return hr;
}

}  // namespace

// Call before registering or unregistering; every later Classes() call then uses the per-user
// root.
void SetPerUserRegistration() { per_user = true; }

HRESULT RegisterControlLibrary() {
  return ClassesRegistry::AsOneChange([] {
    // The module's own script has nothing under its root key.
    HRESULT hr = RunControlScript();
    if (SUCCEEDED(hr)) hr = RegisterCategories();
    if (SUCCEEDED(hr)) hr = RegisterTypeLibrary();
    return hr;
  });
}

HRESULT UnregisterControlLibrary() {
  return ClassesRegistry::AsOneChange([] {
    // The categories go with the class key, which the script removes whole; CLSID itself stays.
    HRESULT hr = Classes().RemoveTree(ClassKey() + L"\\Implemented Categories");
    if (SUCCEEDED(hr)) hr = Classes().RemoveTree(ClassKey());
    // The ProgID key is removed only after the class key it names is gone.
    if (SUCCEEDED(hr)) hr = Classes().RemoveTree(kProgId);
    if (SUCCEEDED(hr)) hr = UnregisterTypeLibrary();
    return hr;
  });
}
