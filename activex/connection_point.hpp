// The control's one connection point, for the source interface _IVTPadActiveXServerEvents: a
// dynamic array of sinks whose slots stay (empty) when a sink disconnects, so cookies stay valid.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "win_ocidl.h"

namespace websocket::applications::vtpadserver {

class CProxy_IVTPadActiveXServerEvents final : public IConnectionPoint {
 public:
  // `container` is the control; the connection point lives and counts with it.
  explicit CProxy_IVTPadActiveXServerEvents(IConnectionPointContainer* container) : container_(container) {}
  ~CProxy_IVTPadActiveXServerEvents();
  CProxy_IVTPadActiveXServerEvents(const CProxy_IVTPadActiveXServerEvents&) = delete;
  CProxy_IVTPadActiveXServerEvents& operator=(const CProxy_IVTPadActiveXServerEvents&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return container_->AddRef(); }
  ULONG Release() override { return container_->Release(); }

  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  std::size_t slot_count() const;
  // The sink in the slot with a reference for the caller, or null for an empty slot.
  IDispatch* sink_at(std::size_t slot) const;

 private:
  IConnectionPointContainer* container_;
  // Sinks may connect from another thread than the one that fires.
  mutable std::mutex mutex_;
  std::vector<IDispatch*> sinks_;
};

}  // namespace websocket::applications::vtpadserver
