// An in-process server for the registration tool's tests: it records its own file under its
// class, and refuses with E_UNEXPECTED while REGSVR_TEST_REFUSE is set.
#include <cstdlib>
#include <string>

#include "com_registrar.h"

namespace {

const std::wstring class_key = L"CLSID\\{5E1F0C2A-7B1D-4C1E-9A70-2D3B4C5D6E7F}";

bool told_to_refuse() { return std::getenv("REGSVR_TEST_REFUSE") != nullptr; }

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  if (told_to_refuse()) return E_UNEXPECTED;
  return ClassesRegistry().SetText(class_key + L"\\InprocServer32", nullptr,
                                   ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer)));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  if (told_to_refuse()) return E_UNEXPECTED;
  return ClassesRegistry().RemoveTree(class_key);
}
