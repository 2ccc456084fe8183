// The class factory of one class of the library: a shared object that lives as long as the
// library, created on the first request for its class. Every reference a caller holds counts
// as a lock of the library, so the library stays loaded while a caller keeps a factory.
#ifndef VTPAD_SIGUTILS_COM_CLASS_FACTORY_H
#define VTPAD_SIGUTILS_COM_CLASS_FACTORY_H

#include <atomic>

#include "win_com.h"

class CClassFactory final : public IClassFactory {
 public:
  using CreateFunction = IUnknown* (*)();  // a new object with no references, or null

  explicit CClassFactory(CreateFunction pfnCreate) noexcept : m_pfnCreate(pfnCreate) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;  // never frees the factory: the library owns it
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  CreateFunction m_pfnCreate;
  std::atomic<ULONG> m_nReferences{0};
};

#endif
