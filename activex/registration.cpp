#include "registration.hpp"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "utilities/utf.hpp"
#include "vtpad_activex_interfaces.h"
#include "win_registry.h"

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

bool per_user = false;

std::wstring GuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return utilities::from_utf16(std::u16string_view(text, 38));
}

HRESULT FromStatus(LSTATUS status) {
  return status == ERROR_SUCCESS ? S_OK : static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(status) & 0xFFFFu));
}

HKEY Root() { return per_user ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT; }
std::wstring Path(const std::wstring& key) { return per_user ? L"Software\\Classes\\" + key : key; }

HRESULT SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  HKEY handle = nullptr;
  LSTATUS status =
      RegCreateKeyExW(Root(), Path(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  const std::u16string data = utilities::to_utf16(text);
  status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
  return FromStatus(status);
}

HRESULT CreateKey(const std::wstring& key) {
  HKEY handle = nullptr;
  const LSTATUS status =
      RegCreateKeyExW(Root(), Path(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
  if (status == ERROR_SUCCESS) RegCloseKey(handle);
  return FromStatus(status);
}

HRESULT RemoveTree(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(Root(), Path(key).c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

std::wstring ModulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&RegisterControlLibrary), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  const char* path = ::realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
  return utilities::from_utf8(path);
}

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_VTPadActiveXServer); }
std::wstring TypeLibKey() { return L"TypeLib\\" + GuidText(LIBID_VTPadActiveXLib); }

// The control's script: the ProgID, and the class key, replaced whole.
HRESULT RunControlScript() {
  const std::wstring clsid = GuidText(CLSID_VTPadActiveXServer);
  const std::wstring key = ClassKey();
  HRESULT hr = SetText(kProgId, nullptr, kClassName);
  if (SUCCEEDED(hr)) hr = SetText(std::wstring(kProgId) + L"\\CLSID", nullptr, clsid);
  if (SUCCEEDED(hr)) hr = RemoveTree(key);
  if (SUCCEEDED(hr)) hr = SetText(key, nullptr, kClassName);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\InprocServer32", nullptr, ModulePath());
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\TypeLib", nullptr, GuidText(LIBID_VTPadActiveXLib));
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\Version", nullptr, kTypeLibVersion);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\ProgID", nullptr, kProgId);
  return hr;
}

HRESULT RegisterCategories() {
  const std::wstring key = ClassKey() + L"\\Implemented Categories\\";
  HRESULT hr = CreateKey(key + kSafeForInitializing);
  if (SUCCEEDED(hr)) hr = CreateKey(key + kSafeForScripting);
  return hr;
}

HRESULT RegisterInterface(REFIID iid, const wchar_t* name, const wchar_t* proxy) {
  const std::wstring key = L"Interface\\" + GuidText(iid);
  HRESULT hr = SetText(key, nullptr, name);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\ProxyStubClsid32", nullptr, proxy);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\TypeLib", nullptr, GuidText(LIBID_VTPadActiveXLib));
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\TypeLib", L"Version", kTypeLibVersion);
  return hr;
}

// What registering the type library enters: the library (locale 0, win32, the library's folder
// as help folder) and its two interfaces.
HRESULT RegisterTypeLibrary() {
  const std::wstring key = TypeLibKey() + L"\\" + kTypeLibVersion;
  const std::wstring module = ModulePath();
  HRESULT hr = SetText(key, nullptr, kTypeLibName);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\FLAGS", nullptr, L"0");
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\0\\win32", nullptr, module);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\HELPDIR", nullptr, std::filesystem::path(module).parent_path().wstring());
  if (SUCCEEDED(hr)) hr = RegisterInterface(IID_IVTPadActiveXServer, L"IVTPadActiveXServer", kOleAutomationProxy);
  if (SUCCEEDED(hr))
    hr = RegisterInterface(DIID__IVTPadActiveXServerEvents, L"_IVTPadActiveXServerEvents", kDispatchProxy);
  return hr;
}

HRESULT UnregisterTypeLibrary() {
  HRESULT hr = RemoveTree(TypeLibKey());
  if (SUCCEEDED(hr)) hr = RemoveTree(L"Interface\\" + GuidText(IID_IVTPadActiveXServer));
  if (SUCCEEDED(hr)) hr = RemoveTree(L"Interface\\" + GuidText(DIID__IVTPadActiveXServerEvents));
  return hr;
}

}  // namespace

void SetPerUserRegistration() { per_user = true; }

HRESULT RegisterControlLibrary() {
  // The module's own script has nothing under its root key.
  HRESULT hr = RunControlScript();
  if (SUCCEEDED(hr)) hr = RegisterCategories();
  if (SUCCEEDED(hr)) hr = RegisterTypeLibrary();
  return hr;
}

HRESULT UnregisterControlLibrary() {
  // The categories go with the class key, which the script removes whole; CLSID itself stays.
  HRESULT hr = RemoveTree(ClassKey() + L"\\Implemented Categories");
  if (SUCCEEDED(hr)) hr = RemoveTree(ClassKey());
  if (SUCCEEDED(hr)) hr = RemoveTree(kProgId);
  if (SUCCEEDED(hr)) hr = UnregisterTypeLibrary();
  return hr;
}
