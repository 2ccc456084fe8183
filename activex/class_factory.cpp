/*
 * Serves the control's class. FindClassFactory hands out one static factory for its CLSID, and
 * each reference to that factory also locks the library. CreateInstance makes a control and
 * returns whichever of its interfaces the caller asked for.
 */
#include "class_factory.hpp"

#include <exception>

#include "activex_app.hpp"
#include "vtpad_activex_server.hpp"

using websocket::applications::vtpadserver::CVTPadActiveXServer;

HRESULT CVTPadActiveXServerFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CVTPadActiveXServerFactory::AddRef() {
  // Lock and count move together, so each reference a caller holds keeps the library loaded until
  // the matching Release.
  _AtlModule.Lock();
  return references_.fetch_add(1) + 1;
}

ULONG CVTPadActiveXServerFactory::Release() {
  const ULONG left = references_.fetch_sub(1) - 1;
  _AtlModule.Unlock();
  return left;
}

HRESULT CVTPadActiveXServerFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The control keeps itself alive through a delivery by its own count, which an outer
  // object would not see; it is served alone.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  CVTPadActiveXServer* control = nullptr;
  try {
    control = new CVTPadActiveXServer();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // The temporary reference keeps the new control alive through QueryInterface; the caller keeps
  // the reference QueryInterface gave, and this call's own is dropped right after.
  control->AddRef();
  const HRESULT hr = control->QueryInterface(riid, ppv);
  control->Release();
  return hr;
}

HRESULT CVTPadActiveXServerFactory::LockServer(BOOL lock) {
  if (lock)
    _AtlModule.Lock();
  else
    _AtlModule.Unlock();
  return S_OK;
}

IClassFactory* FindClassFactory(REFCLSID rclsid) {
  // A function-local static, made on the first request; Release never deletes it.
  static CVTPadActiveXServerFactory factory;
  return rclsid == CLSID_VTPadActiveXServer ? &factory : nullptr;
}
