// The class factory of the control, one per library, made on first request.
#pragma once

#include "win_com.h"

class CVTPadActiveXServerFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }  // lives as long as the library
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;
};

// Null for any class but the control's.
IClassFactory* FindClassFactory(REFCLSID rclsid);
