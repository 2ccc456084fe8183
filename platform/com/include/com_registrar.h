/* The registry steps of an in-process server's self-registration, as a Windows COM library's
   registrar runs them from its scripts, and the entries that registering a type library makes.
   Every step works under one classes root: the machine's HKEY_CLASSES_ROOT, or the user's
   HKEY_CURRENT_USER\Software\Classes. Each returns an HRESULT built from the registry's error
   code. */
#pragma once

#include <functional>
#include <string>

#include "win_com.h"

std::wstring GuidText(REFGUID guid);  // braced, upper case
// The full path, however long, of the loaded module that holds `address`: the file that a
// server's registration names. Empty when no module holds it.
std::wstring ModuleFileName(const void* address);

class ClassesRegistry {
 public:
  explicit ClassesRegistry(bool perUser = false) : perUser_(perUser) {}

  // Runs the steps of a registration as one change: other processes see the registry as it
  // was before or as it is after, never a class key deleted and not yet written again. Steps
  // that fail leave nothing behind; nothing is written when the keys are already as the steps
  // write them. The first failure is returned: that of the steps, else the registry's own.
  static HRESULT AsOneChange(const std::function<HRESULT()>& steps);

  // Creates the key (and every missing key above it) and sets a text value: the default value
  // when szName is null.
  HRESULT SetText(const std::wstring& strKey, const wchar_t* szName, const std::wstring& strText) const;
  // Creates the key without values.
  HRESULT CreateKey(const std::wstring& strKey) const;
  // Removes the key with everything below it; a key that is not there is no failure.
  HRESULT RemoveTree(const std::wstring& strKey) const;
  // Removes the key only when it holds no subkeys and no values.
  HRESULT RemoveKeyIfEmpty(const std::wstring& strKey) const;

  // A type library's own entries: its name, flags 0, the module as its win32 file (locale 0)
  // and the module's folder as its help folder.
  HRESULT RegisterTypeLibrary(REFGUID libid, const wchar_t* szVersion, const wchar_t* szName,
                              const std::wstring& strModule) const;
  // An interface of a type library: its name, the marshaller that serves it and its library.
  HRESULT RegisterInterface(REFIID iid, const wchar_t* szName, const wchar_t* szProxy, REFGUID libid,
                            const wchar_t* szVersion) const;

 private:
  bool perUser_;
};
