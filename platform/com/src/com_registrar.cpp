/*
 * Writes and removes COM registration entries, either in the machine-wide classes root or under
 * the current user's Software\Classes, as perUser_ chooses. Each method maps a key path through
 * RootOf and PathOf, calls the registry API and turns its status into an HRESULT with FromStatus.
 * The Register methods build their key layouts from several SetText calls and stop at the first
 * failure. AsOneChange runs such a sequence as one registry change.
 */
#include "com_registrar.h"

#include <filesystem>
#include <vector>

#include "registry_change.h"
#include "win_last_error.h"
#include "win_module.h"
#include "win_registry.h"

namespace {

HRESULT FromStatus(LSTATUS status) {
  // The status keeps its low 16 bits under 0x8007, so status 5 becomes 0x80070005.
  return status == ERROR_SUCCESS ? S_OK : static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(status) & 0xFFFFu));
}

std::u16string Utf16(const std::wstring& text) {
  std::u16string out;
  for (wchar_t c : text) {
    const auto code = static_cast<char32_t>(c);
    // Code points above 0xFFFF become surrogate pairs. For U+1F600, 0x1F600 minus 0x10000 is
    // 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

HKEY RootOf(bool perUser) { return perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT; }

std::wstring PathOf(bool perUser, const std::wstring& strKey) {
  return perUser ? L"Software\\Classes\\" + strKey : strKey;
}

}  // namespace

std::wstring GuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return std::wstring(text, text + 38);
}

std::wstring ModuleFileName(const void* address) {
  std::vector<wchar_t> path(260);
  for (;;) {
    const DWORD n = GetModuleFileNameW(const_cast<void*>(address), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A full buffer is reported through ERROR_INSUFFICIENT_BUFFER, and the size doubles (260, 520,
    // 1040) until the whole name fits; a zero count yields empty text.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::wstring(path.data(), n);
    path.resize(path.size() * 2);
  }
}

HRESULT ClassesRegistry::AsOneChange(const std::function<HRESULT()>& steps) {
  HRESULT hr = S_OK;
  const LSTATUS status = vtpad_registry::as_one_change([&] {
    hr = steps();
    return SUCCEEDED(hr);
  });
  // A failure from the steps is reported ahead of the change's own status; the lambda turns hr
  // into the bool that as_one_change expects.
  return FAILED(hr) ? hr : FromStatus(status);
}

HRESULT ClassesRegistry::CreateKey(const std::wstring& strKey) const {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(RootOf(perUser_), PathOf(perUser_, strKey).c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return FromStatus(status);
}

HRESULT ClassesRegistry::SetText(const std::wstring& strKey, const wchar_t* szName, const std::wstring& strText) const {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(RootOf(perUser_), PathOf(perUser_, strKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  const std::u16string data = Utf16(strText);
  status = RegSetValueExW(key, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return FromStatus(status);
}

HRESULT ClassesRegistry::RemoveTree(const std::wstring& strKey) const {
  const LSTATUS status = RegDeleteTreeW(RootOf(perUser_), PathOf(perUser_, strKey).c_str());
  // A key that is already gone counts as removed, so unregistering twice still succeeds.
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

HRESULT ClassesRegistry::RemoveKeyIfEmpty(const std::wstring& strKey) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootOf(perUser_), PathOf(perUser_, strKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return S_OK;
  wchar_t name[256];
  DWORD size = 256;
  // Any answer other than ERROR_NO_MORE_ITEMS counts as having subkeys, including ERROR_MORE_DATA
  // for a subkey name longer than the buffer.
  const bool hasSubkeys = RegEnumKeyExW(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
  DWORD type = 0, dataSize = 0;
  const bool hasDefault = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &dataSize) == ERROR_SUCCESS;
  RegCloseKey(key);
  // Only subkeys or a default value keep the key; other named values do not.
  if (hasSubkeys || hasDefault) return S_OK;
  const LSTATUS status = RegDeleteKeyW(RootOf(perUser_), PathOf(perUser_, strKey).c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

HRESULT ClassesRegistry::RegisterTypeLibrary(REFGUID libid, const wchar_t* szVersion, const wchar_t* szName,
                                             const std::wstring& strModule) const {
  // The version key holds the name. Below it are FLAGS, 0\win32 holding the module, and HELPDIR
  // holding the module's folder.
  const std::wstring key = L"TypeLib\\" + GuidText(libid) + L"\\" + szVersion;
  HRESULT hr = SetText(key, nullptr, szName);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\FLAGS", nullptr, L"0");
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\0\\win32", nullptr, strModule);
  if (SUCCEEDED(hr))
    hr = SetText(key + L"\\HELPDIR", nullptr, std::filesystem::path(strModule).parent_path().wstring());
  return hr;
}

HRESULT ClassesRegistry::RegisterInterface(REFIID iid, const wchar_t* szName, const wchar_t* szProxy, REFGUID libid,
                                           const wchar_t* szVersion) const {
  const std::wstring key = L"Interface\\" + GuidText(iid);
  HRESULT hr = SetText(key, nullptr, szName);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\ProxyStubClsid32", nullptr, szProxy);
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\TypeLib", nullptr, GuidText(libid));
  // The TypeLib subkey holds the library id as its default value and the version as its Version
  // value.
  if (SUCCEEDED(hr)) hr = SetText(key + L"\\TypeLib", L"Version", szVersion);
  return hr;
}
