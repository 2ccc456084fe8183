// The control's IDispatch, error-info, connection-point and safety answers. Without a type
// library in this build, IDispatch is answered from the two members of IVTPadActiveXServer.
#include <vector>

#include "connection_point_enum.hpp"
#include "dispatch_name.hpp"
#include "vtpad_activex_server.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// The first argument slot; Invoke checks that cArgs is 1 before reading it.
const VARIANT& argument(const DISPPARAMS* params) { return params->rgvarg[0]; }

}  // namespace

HRESULT CVTPadActiveXServer::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT CVTPadActiveXServer::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo != nullptr) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT CVTPadActiveXServer::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  // With no names nothing is read; otherwise both arrays must exist.
  if (cNames > 0 && (rgszNames == nullptr || rgDispId == nullptr)) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < cNames; ++i) {
    // A null name matches nothing and is reported as unknown.
    const char16_t* name = rgszNames[i] != nullptr ? rgszNames[i] : u"";
    // Case is ignored and every name is looked up even after an unknown one; e.g. {"Send", "x"}
    // gives DISPID_VTPAD_SEND, DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    if (same_dispatch_name(name, u"send"))
      rgDispId[i] = DISPID_VTPAD_SEND;
    else if (same_dispatch_name(name, u"onmessage"))
      rgDispId[i] = DISPID_VTPAD_ONMESSAGE;
    else {
      rgDispId[i] = DISPID_UNKNOWN;
      hr = DISP_E_UNKNOWNNAME;
    }
  }
  return hr;
}

HRESULT CVTPadActiveXServer::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                    VARIANTARG*, EXCEPINFO*, UINT* puArgErr) {
  // A null DISPPARAMS counts as no arguments, which both members refuse with DISP_E_BADPARAMCOUNT.
  const UINT args = pDispParams != nullptr ? pDispParams->cArgs : 0;
  // The flag is tested by bit, so a call flagged both method and property get still reaches send.
  if (dispIdMember == DISPID_VTPAD_SEND && (wFlags & DISPATCH_METHOD) != 0) {
    if (args != 1) return DISP_E_BADPARAMCOUNT;
    const VARIANT& v = argument(pDispParams);
    if (v.vt == VT_BSTR) return send(v.bstrVal);
    // A string passed by reference is read through its pointer; any other type marks argument 0 as
    // the mismatch.
    if (v.vt == (VT_BYREF | VT_BSTR) && v.pbstrVal != nullptr) return send(*v.pbstrVal);
    if (puArgErr != nullptr) *puArgErr = 0;
    return DISP_E_TYPEMISMATCH;
  }
  // Either put flag selects onmessage; a read of it falls through to DISP_E_MEMBERNOTFOUND.
  if (dispIdMember == DISPID_VTPAD_ONMESSAGE && (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    if (args != 1) return DISP_E_BADPARAMCOUNT;
    const VARIANT& v = argument(pDispParams);
    if (v.vt == VT_DISPATCH) return put_onmessage(v.pdispVal);
    // Null or empty clears the handler.
    if (v.vt == VT_NULL || v.vt == VT_EMPTY) return put_onmessage(nullptr);
    if (puArgErr != nullptr) *puArgErr = 0;
    return DISP_E_TYPEMISMATCH;
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT CVTPadActiveXServer::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IVTPadActiveXServer ? S_OK : S_FALSE;
}

HRESULT CVTPadActiveXServer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  // This is the reference the enumerator adopts; it is given back if the vector cannot take the
  // point.
  connection_point_.AddRef();
  std::vector<IConnectionPoint*> points;
  try {
    points.push_back(&connection_point_);
  } catch (...) {
    connection_point_.Release();
    *ppEnum = nullptr;
    return E_OUTOFMEMORY;
  }
  return connection_point_enumerator::adopt(std::move(points), 0, ppEnum);
}

HRESULT CVTPadActiveXServer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  if (!(riid == DIID__IVTPadActiveXServerEvents)) return CONNECT_E_NOCONNECTION;
  *ppCP = &connection_point_;
  // Counts on the control itself, since the connection point forwards AddRef to its container.
  connection_point_.AddRef();
  return S_OK;
}

HRESULT CVTPadActiveXServer::GetInterfaceSafetyOptions(REFIID, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) {
  // Reports both options as supported and enabled, for any interface asked about.
  if (pdwSupportedOptions == nullptr || pdwEnabledOptions == nullptr) return E_POINTER;
  *pdwSupportedOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  *pdwEnabledOptions = *pdwSupportedOptions;
  return S_OK;
}

HRESULT CVTPadActiveXServer::SetInterfaceSafetyOptions(REFIID, DWORD, DWORD) { return S_OK; }

}  // namespace websocket::applications::vtpadserver
