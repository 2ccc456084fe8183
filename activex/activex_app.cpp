/*
 * Defines both process-wide objects; the instance handle is the load base dladdr reports for the
 * library holding theApp.
 */
#include "activex_app.hpp"

#include <dlfcn.h>

CVTPadActiveXApp theApp;
CVTPadActiveXModule _AtlModule;

HINSTANCE CVTPadActiveXApp::instance_handle() const {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&theApp), &info) == 0) return nullptr;
  return info.dli_fbase;
}
