#include "com/registration.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "com/object_map.h"
#include "com/registry_script.h"
#include "com/signature_com_interfaces.h"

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

std::wstring Widen(const std::string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    out += static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Script 3000: the application identifier.
HRESULT RegisterAppId() {
  const std::wstring appId = GuidText(APPID_vantoSignatureComUtils);
  HRESULT hr = SetClassesText(L"AppID\\" + appId, nullptr, kAppName);
  if (SUCCEEDED(hr)) hr = SetClassesText(kAppKeyByModule, L"AppID", appId);
  return hr;
}

// Scripts 3001 and 3002: one class, its key replaced whole.
HRESULT RegisterClass(const ObjectMapEntry& entry) {
  const std::wstring key = ClassKey(*entry.pclsid);
  HRESULT hr = RemoveClassesTree(key);
  if (SUCCEEDED(hr)) hr = SetClassesText(key, nullptr, entry.szDescription);
  if (SUCCEEDED(hr)) hr = CreateClassesKey(key + L"\\Programmable");
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\InprocServer32", nullptr, ModulePath());
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\InprocServer32", L"ThreadingModel", L"Both");
  if (SUCCEEDED(hr)) hr = SetClassesText(key, L"AppID", GuidText(APPID_vantoSignatureComUtils));
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\TypeLib", nullptr, GuidText(LIBID_vantoSignatureComUtilsLib));
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\Version", nullptr, kTypeLibVersion);
  return hr;
}

HRESULT RegisterInterface(REFIID iid, const wchar_t* szName) {
  const std::wstring key = InterfaceKey(iid);
  HRESULT hr = SetClassesText(key, nullptr, szName);
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\ProxyStubClsid32", nullptr, kOleAutomationProxy);
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\TypeLib", nullptr, GuidText(LIBID_vantoSignatureComUtilsLib));
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\TypeLib", L"Version", kTypeLibVersion);
  return hr;
}

// What registering the type library enters: the library, locale 0, platform win32, with the
// library's folder as help folder, and its two dual interfaces.
HRESULT RegisterTypeLibrary() {
  const std::wstring key = TypeLibKey() + L"\\" + kTypeLibVersion;
  const std::wstring module = ModulePath();
  HRESULT hr = SetClassesText(key, nullptr, kTypeLibName);
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\FLAGS", nullptr, L"0");
  if (SUCCEEDED(hr)) hr = SetClassesText(key + L"\\0\\win32", nullptr, module);
  if (SUCCEEDED(hr))
    hr = SetClassesText(key + L"\\HELPDIR", nullptr, std::filesystem::path(module).parent_path().wstring());
  if (SUCCEEDED(hr)) hr = RegisterInterface(IID_ISignaturePoints, L"ISignaturePoints");
  if (SUCCEEDED(hr)) hr = RegisterInterface(IID_ISignatureUtilsLib, L"ISignatureUtilsLib");
  return hr;
}

HRESULT UnregisterTypeLibrary() {
  HRESULT hr = RemoveClassesTree(TypeLibKey() + L"\\" + kTypeLibVersion);
  if (SUCCEEDED(hr)) hr = RemoveClassesKeyIfEmpty(TypeLibKey());
  if (SUCCEEDED(hr)) hr = RemoveClassesTree(InterfaceKey(IID_ISignaturePoints));
  if (SUCCEEDED(hr)) hr = RemoveClassesTree(InterfaceKey(IID_ISignatureUtilsLib));
  return hr;
}

}  // namespace

std::wstring ModulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&RegisterLibrary), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) == nullptr) return Widen(info.dli_fname);
  return Widen(resolved);
}

HRESULT RegisterLibrary() {
  RegisterAppId();  // as with the original registrar, its result does not count
  for (const ObjectMapEntry& entry : ObjectMap())
    if (HRESULT hr = RegisterClass(entry); FAILED(hr)) return hr;
  return RegisterTypeLibrary();
}

HRESULT UnregisterLibrary() {
  RemoveClassesTree(L"AppID\\" + GuidText(APPID_vantoSignatureComUtils));
  RemoveClassesTree(kAppKeyByModule);
  for (const ObjectMapEntry& entry : ObjectMap())
    if (HRESULT hr = RemoveClassesTree(ClassKey(*entry.pclsid)); FAILED(hr)) return hr;
  return UnregisterTypeLibrary();
}
