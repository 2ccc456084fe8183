// The class factory of one class of the library: a shared object that lives as long as the
// library, created on the first request for its class.
#ifndef VTPAD_SIGUTILS_COM_CLASS_FACTORY_H
#define VTPAD_SIGUTILS_COM_CLASS_FACTORY_H

#include "win_com.h"

class CClassFactory final : public IClassFactory {
 public:
  using CreateFunction = IUnknown* (*)();  // a new object with no references, or null

  explicit CClassFactory(CreateFunction pfnCreate) noexcept : m_pfnCreate(pfnCreate) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }  // never freed while the library is loaded
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  CreateFunction m_pfnCreate;
};

#endif
