/*
 * Wraps the HKEY_CLASSES_ROOT calls that registration needs, turning each registry status into an
 * HRESULT and converting text to UTF-16 before it is stored.
 */
#include "com/registry_script.h"

#include "win_registry.h"

namespace {

HRESULT FromStatus(LSTATUS status) {
  // Same shape as HRESULT_FROM_WIN32: for example ERROR_ACCESS_DENIED (5) becomes 0x80070005.
  return status == ERROR_SUCCESS ? S_OK : static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(status) & 0xFFFFu));
}

std::u16string Utf16(const std::wstring& text) {
  std::u16string out;
  for (wchar_t c : text) {
    const auto code = static_cast<char32_t>(c);
    // Splits code points above 0xFFFF into a surrogate pair, e.g. U+1F600 gives 0xD83D then
    // 0xDE00.
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

}  // namespace

std::wstring GuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  // A braced GUID is 38 characters; the 39th slot holds the terminator and is dropped.
  return std::wstring(text, text + 38);
}

HRESULT CreateClassesKey(const std::wstring& strKey) {
  HKEY key = nullptr;
  const LSTATUS status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return FromStatus(status);
}

HRESULT SetClassesText(const std::wstring& strKey, const wchar_t* szName, const std::wstring& strText) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  const std::u16string data = Utf16(strText);
  status = RegSetValueExW(key, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return FromStatus(status);
}

HRESULT RemoveClassesTree(const std::wstring& strKey) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, strKey.c_str());
  // A missing key counts as removed, so unregistering twice still succeeds.
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

HRESULT RemoveClassesKeyIfEmpty(const std::wstring& strKey) {
  HKEY key = nullptr;
  // A key that cannot be opened is treated as already gone.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return S_OK;
  wchar_t name[256];
  DWORD size = 256;
  // Only the first subkey and the default value are looked at; either one keeps the key.
  const bool hasSubkeys = RegEnumKeyExW(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
  DWORD type = 0, dataSize = 0;
  const bool hasDefault = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &dataSize) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (hasSubkeys || hasDefault) return S_OK;
  const LSTATUS status = RegDeleteKeyW(HKEY_CLASSES_ROOT, strKey.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}
