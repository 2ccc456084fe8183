// The class factory of the control, one per library, made on first request. Every reference a
// caller holds counts as a lock of the library, so the library stays loaded while a caller keeps
// the factory.
#pragma once

#include <atomic>

#include "win_com.h"

class CVTPadActiveXServerFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;  // never frees the factory: it lives as long as the library
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  std::atomic<ULONG> references_{0};
};

// Null for any class but the control's.
IClassFactory* FindClassFactory(REFCLSID rclsid);
