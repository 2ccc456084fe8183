// Creating objects by class identifier: the registry names the library, dlopen loads it and
// its DllGetClassObject hands out the class factory.
#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "system_utf8.h"
#include "callers_interfaces.h"
#include "win_com.h"
#include "win_registry.h"

namespace {

// One cached library: the exact path text it was loaded by, its dlopen handle and its two exports;
// can_unload_now is null when the library has no DllCanUnloadNow.
struct loaded_library {
  std::string path;
  void* handle;
  LPFNGETCLASSOBJECT get_class_object;
  LPFNCANUNLOADNOW can_unload_now;
};

// A function-local static is built on its first call, so the lock and the cache exist before any
// caller uses them.
std::mutex& libraries_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<loaded_library>& libraries() {
  static std::vector<loaded_library> loaded;
  return loaded;
}

// The default text value of a key, without its terminating zeros.
std::optional<std::u16string> default_text(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::u16string> text;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::u16string data(size / 2, u'\0');
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      // The second query reports the bytes actually written. The zeros at the end are then
      // trimmed, so a value stored as "a.so" plus its terminator (10 bytes) comes back as 4 units.
      data.resize(size / 2);
      while (!data.empty() && data.back() == u'\0') data.pop_back();
      text = std::move(data);
    }
  }
  RegCloseKey(key);
  // Empty when the key is missing, the value is not a text type, or either read fails.
  return text;
}

// The library registered for the class: per-user classes first, as Windows merges them.
std::optional<std::string> inproc_server(REFCLSID rclsid) {
  OLECHAR text[39];
  StringFromGUID2(rclsid, text, 39);
  // The 38 characters of the braced text, without the zero that StringFromGUID2 writes at index
  // 38.
  const std::wstring clsid(text, text + 38);
  auto path = default_text(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + clsid + L"\\InprocServer32");
  if (!path) path = default_text(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32");
  // A per-user key with an empty value ends the search here and does not fall back to the
  // machine-wide key; an empty path counts as not registered.
  if (!path || path->empty()) return std::nullopt;
  return vtpad_utf8::utf16_to_utf8(*path);
}

HRESULT load_library(const std::string& path, LPFNGETCLASSOBJECT* get_class_object) {
  std::lock_guard guard(libraries_lock());
  // Looked up by exact path text while the lock is held, so a library is loaded once however many
  // classes or threads ask for it.
  for (const loaded_library& library : libraries())
    if (library.path == path) {
      *get_class_object = library.get_class_object;
      return S_OK;
    }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return CO_E_DLLNOTFOUND;
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(handle, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(handle, "DllCanUnloadNow"));
  // A library without DllGetClassObject is closed again and never cached. One without
  // DllCanUnloadNow is cached, but CoFreeUnusedLibraries never unloads it.
  if (get == nullptr) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  libraries().push_back({path, handle, get, can_unload});
  *get_class_object = get;
  return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD context, void*, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Only in-process creation is supported; a request without CLSCTX_INPROC_SERVER reports the
  // class as unregistered.
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const std::optional<std::string> path = inproc_server(rclsid);
  if (!path) return REGDB_E_CLASSNOTREG;
  LPFNGETCLASSOBJECT get_class_object = nullptr;
  if (HRESULT hr = load_library(*path, &get_class_object); FAILED(hr)) return hr;
  // The library's own DllGetClassObject decides the final result, including whether it knows
  // rclsid at all.
  return get_class_object(rclsid, riid, ppv);
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  // The factory is released whether or not CreateInstance succeeded; the new object, if any, is
  // held through ppv.
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  std::lock_guard guard(libraries_lock());
  auto& loaded = libraries();
  for (auto it = loaded.begin(); it != loaded.end();) {
    // Only S_OK from DllCanUnloadNow unloads the library; S_FALSE or an error keeps it. erase
    // returns the next element, so the iterator is advanced only when nothing was removed.
    if (it->can_unload_now != nullptr && it->can_unload_now() == S_OK) {
      ::dlclose(it->handle);
      it = loaded.erase(it);
    } else {
      ++it;
    }
  }
}
