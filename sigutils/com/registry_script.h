// The few registry steps the library's registration is made of, on HKEY_CLASSES_ROOT. Each
// returns an HRESULT built from the registry's error code.
#ifndef VTPAD_SIGUTILS_COM_REGISTRY_SCRIPT_H
#define VTPAD_SIGUTILS_COM_REGISTRY_SCRIPT_H

#include <string>

#include "win_com.h"

std::wstring GuidText(REFGUID guid);  // braced, upper case

// Creates the key (and every missing key above it) and sets a text value: the default value
// when szName is null.
HRESULT SetClassesText(const std::wstring& strKey, const wchar_t* szName, const std::wstring& strText);
// Creates the key without values.
HRESULT CreateClassesKey(const std::wstring& strKey);
// Removes the key with everything below it; a key that is not there is no failure.
HRESULT RemoveClassesTree(const std::wstring& strKey);
// Removes the key only when it holds no subkeys and no values.
HRESULT RemoveClassesKeyIfEmpty(const std::wstring& strKey);

#endif
