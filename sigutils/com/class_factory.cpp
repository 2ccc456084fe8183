/*
 * Implements IClassFactory for one class whose objects come from a creation function. Every AddRef
 * takes a module lock and every Release gives one back, and LockServer does the same on request,
 * so the module lock count covers both. The reference count is only reported, and the factory is
 * never freed here.
 */
#include "com/class_factory.h"

#include "com/module_lock.h"

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // The factory answers only IUnknown and IClassFactory.
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() {
  ModuleLock();
  return m_nReferences.fetch_add(1) + 1;
}

ULONG CClassFactory::Release() {
  // fetch_sub returns the old count, so one is subtracted to report what is left.
  const ULONG nLeft = m_nReferences.fetch_sub(1) - 1;
  ModuleUnlock();
  return nLeft;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is refused before any object is created.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  IUnknown* pObject = m_pfnCreate();
  if (pObject == nullptr) return E_OUTOFMEMORY;
  // The reference of QueryInterface keeps the object; without it the object goes again.
  pObject->AddRef();
  const HRESULT hr = pObject->QueryInterface(riid, ppv);
  pObject->Release();
  return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock)
    ModuleLock();
  else
    ModuleUnlock();
  return S_OK;
}
