/*
 * Lists the two served classes with their creators and hands out one class factory per class, made
 * on first request and kept for the library's lifetime in the slot matching the entry's index.
 */
#include "com/object_map.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>

#include "com/signature_points.h"
#include "com/signature_utils_lib.h"

namespace {

// Nothrow new yields null on allocation failure; the cast makes the returned pointer the object's
// interface base.
IUnknown* CreateSignaturePoints() {
  return static_cast<ISignaturePoints*>(new (std::nothrow) CSignaturePoints());
}

IUnknown* CreateSignatureUtilsLib() {
  return static_cast<ISignatureUtilsLib*>(new (std::nothrow) CSignatureUtilsLib());
}

const std::array<ObjectMapEntry, 2> kObjectMap{{
    {&CLSID_SignaturePoints, L"SignaturePoints Class", &CreateSignaturePoints},
    {&CLSID_SignatureUtilsLib, L"SignatureUtilsLib Class", &CreateSignatureUtilsLib},
}};

std::mutex g_factoryLock;
std::array<std::unique_ptr<CClassFactory>, kObjectMap.size()> g_factories;

}  // namespace

std::span<const ObjectMapEntry> ObjectMap() { return kObjectMap; }

IClassFactory* FindClassFactory(REFCLSID rclsid) {
  for (std::size_t i = 0; i < kObjectMap.size(); ++i) {
    if (!(*kObjectMap[i].pclsid == rclsid)) continue;
    // Two threads asking at once get the same factory.
    std::lock_guard guard(g_factoryLock);
    // Tested and filled under the lock, so each class gets its factory built once.
    if (!g_factories[i]) g_factories[i] = std::make_unique<CClassFactory>(kObjectMap[i].pfnCreate);
    return g_factories[i].get();
  }
  return nullptr;
}
