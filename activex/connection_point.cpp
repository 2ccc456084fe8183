/*
 * Keeps the control's event sinks in a vector guarded by a mutex. Advise puts a sink in the first
 * empty slot and answers with cookie slot+1, and Unadvise empties a slot without shrinking the
 * vector. EnumConnections and sink_at hand out references taken under the lock. AddRef and Release
 * forward to the container, so the point is counted with the control, and the destructor releases
 * the sinks still connected.
 */
#include "connection_point.hpp"

#include "callers_interfaces.h"

#include "connection_point_enum.hpp"
#include "vtpad_activex_interfaces.h"

namespace websocket::applications::vtpadserver {

VTPAD_CALLS_CALLERS_INTERFACES CProxy_IVTPadActiveXServerEvents::~CProxy_IVTPadActiveXServerEvents() {
  for (IDispatch* sink : sinks_)
    if (sink != nullptr) sink->Release();
}

HRESULT CProxy_IVTPadActiveXServerEvents::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CProxy_IVTPadActiveXServerEvents::GetConnectionInterface(IID* pIID) {
  if (pIID == nullptr) return E_POINTER;
  *pIID = DIID__IVTPadActiveXServerEvents;
  return S_OK;
}

HRESULT CProxy_IVTPadActiveXServerEvents::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (ppCPC == nullptr) return E_POINTER;
  return container_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CProxy_IVTPadActiveXServerEvents::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pUnkSink == nullptr || pdwCookie == nullptr) return E_POINTER;
  *pdwCookie = 0;
  IDispatch* sink = nullptr;
  // Only a sink that answers the event interface is kept, and the reference QueryInterface returns
  // is the one its slot holds.
  if (FAILED(pUnkSink->QueryInterface(DIID__IVTPadActiveXServerEvents, reinterpret_cast<void**>(&sink))) ||
      sink == nullptr)
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard lock(mutex_);
  // Reuses the first empty slot; e.g. slots {A, null, C} give slot 1 and cookie 2, while a full
  // vector of 3 gives slot 3 and cookie 4.
  std::size_t slot = 0;
  while (slot < sinks_.size() && sinks_[slot] != nullptr) ++slot;
  try {
    // The append is the one step that can throw; on failure the sink's reference is given back.
    if (slot == sinks_.size()) sinks_.push_back(sink);
  } catch (...) {
    sink->Release();
    return E_OUTOFMEMORY;
  }
  sinks_[slot] = sink;
  *pdwCookie = static_cast<DWORD>(slot + 1);
  return S_OK;
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CProxy_IVTPadActiveXServerEvents::Unadvise(DWORD dwCookie) {
  IDispatch* sink = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Refuses cookie 0, cookies past the end and emptied slots, so a second Unadvise of the same
    // cookie fails.
    if (dwCookie == 0 || dwCookie > sinks_.size() || sinks_[dwCookie - 1] == nullptr) return CONNECT_E_NOCONNECTION;
    sink = sinks_[dwCookie - 1];
    sinks_[dwCookie - 1] = nullptr;
  }
  sink->Release();  // may run the page's code: not under the lock
  return S_OK;
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CProxy_IVTPadActiveXServerEvents::EnumConnections(IEnumConnections** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<CONNECTDATA> connections;
  {
    std::lock_guard lock(mutex_);
    try {
      connections.reserve(sinks_.size());
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    // The references are taken under the lock, before an Unadvise could release a sink.
    for (std::size_t slot = 0; slot < sinks_.size(); ++slot) {
      if (sinks_[slot] == nullptr) continue;
      sinks_[slot]->AddRef();
      connections.push_back({sinks_[slot], static_cast<DWORD>(slot + 1)});
    }
  }
  return connection_enumerator::adopt(std::move(connections), 0, ppEnum);
}

std::size_t CProxy_IVTPadActiveXServerEvents::slot_count() const {
  std::lock_guard lock(mutex_);
  return sinks_.size();
}

VTPAD_CALLS_CALLERS_INTERFACES IDispatch* CProxy_IVTPadActiveXServerEvents::sink_at(std::size_t slot) const {
  std::lock_guard lock(mutex_);
  if (slot >= sinks_.size() || sinks_[slot] == nullptr) return nullptr;
  sinks_[slot]->AddRef();
  return sinks_[slot];
}

}  // namespace websocket::applications::vtpadserver
