// What pages and containers compile against: the control's identifiers, its dual interface and
// the DISPIDs of its members and of its event.
#pragma once

#include "win_oleauto.h"

extern const CLSID CLSID_VTPadActiveXServer;
extern const IID IID_IVTPadActiveXServer;
extern const IID DIID__IVTPadActiveXServerEvents;
extern const GUID LIBID_VTPadActiveXLib;

constexpr DISPID DISPID_VTPAD_SEND = 1;
constexpr DISPID DISPID_VTPAD_ONMESSAGE_EVENT = 2;  // `onmessage` of the source interface
constexpr DISPID DISPID_VTPAD_ONMESSAGE = 3;        // the handler property

struct IVTPadActiveXServer : IDispatch {
  virtual HRESULT send(BSTR message) = 0;
  virtual HRESULT put_onmessage(IDispatch* handler) = 0;

 protected:
  ~IVTPadActiveXServer() = default;
};
