/*
 * Loads one library by its full path and calls its DllRegisterServer or DllUnregisterServer, with
 * COM started on the calling thread for the call. Each outcome becomes a result whose message
 * starts with the library's path. Work ends at the first step that fails: resolving the path,
 * checking the file, loading, finding the entry point or the call itself.
 */
#include "self_registration.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

#include "win_com.h"

namespace {

using entry_point = HRESULT (*)();

const char* entry_name(registration what) {
  return what == registration::add ? "DllRegisterServer" : "DllUnregisterServer";
}

// Prints the code as eight upper-case hex digits, so E_UNEXPECTED shows as 0x8000FFFF; the 16
// bytes hold the 10 characters and the zero.
std::string hresult_text(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// COM is started around the call, as the libraries expect of their caller.
HRESULT call_with_com(entry_point entry) {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HRESULT hr = entry();
  // CoInitializeEx returns S_FALSE when COM was already started on this thread, and both count as
  // success, so every start made here is undone.
  if (SUCCEEDED(started)) CoUninitialize();
  return hr;
}

}  // namespace

registration_result run_self_registration(const std::filesystem::path& library, registration what) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(library, error).lexically_normal();
  if (error) return {false, library.string() + ": " + error.message()};
  if (!std::filesystem::is_regular_file(path, error)) return {false, path.string() + ": no such library"};
  // Never unloaded: a library may leave threads or handlers behind that outlive the call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {false, path.string() + ": cannot be loaded: " + ::dlerror()};
  const auto entry = reinterpret_cast<entry_point>(::dlsym(handle, entry_name(what)));
  if (entry == nullptr) {
    return {false, path.string() + ": registers nothing of its own (it has no " + entry_name(what) + ")"};
  }
  const HRESULT hr = call_with_com(entry);
  if (FAILED(hr)) return {false, path.string() + ": " + entry_name(what) + " failed with " + hresult_text(hr)};
  return {true, std::string(what == registration::add ? "registered " : "unregistered ") + path.string()};
}
