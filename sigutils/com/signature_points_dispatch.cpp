// Late binding of ISignaturePoints. GetData and SetData carry addresses, which no automation
// type of this 64-bit build holds, so they are reachable only through the vtable.
#include <array>

#include "com/dispatch_support.h"
#include "com/signature_points.h"

namespace {

// DISPIDs for late binding; GetData and SetData have none, so Invoke rejects them as unknown
// members.
enum : DISPID {
  kDispAdd = 1,
  kDispRemoveAt = 2,
  kDispClear = 3,
  kDispCount = 4,
  kDispGetSignaturePoint = 5,
  kDispSetSignaturePoint = 6,
};

// The names GetIDsOfNames resolves, each paired with the DISPID that Invoke switches on.
constexpr std::array<DispatchMember, 6> kMembers{{
    {u"Add", kDispAdd},
    {u"RemoveAt", kDispRemoveAt},
    {u"Clear", kDispClear},
    {u"Count", kDispCount},
    {u"GetSignaturePoint", kDispGetSignaturePoint},
    {u"SetSignaturePoint", kDispSetSignaturePoint},
}};

HRESULT InvokeAdd(ISignaturePoints* pPoints, const CDispatchArgs& args) {
  double dX = 0, dY = 0, dP = 0;
  LONG nT = 0;
  // Arguments are read in declaration order, index 0 being dX; the first failure skips the rest.
  HRESULT hr = args.Expect(4, false);
  if (SUCCEEDED(hr)) hr = args.Double(0, &dX);
  if (SUCCEEDED(hr)) hr = args.Double(1, &dY);
  if (SUCCEEDED(hr)) hr = args.Double(2, &dP);
  if (SUCCEEDED(hr)) hr = args.Long(3, &nT);
  return SUCCEEDED(hr) ? pPoints->Add(dX, dY, dP, nT) : hr;
}

HRESULT InvokeGetSignaturePoint(ISignaturePoints* pPoints, const CDispatchArgs& args) {
  LONG nIndex = 0;
  // All five arguments count, the four by-reference outputs included.
  HRESULT hr = args.Expect(5, false);
  // The index is the last declared argument, yet it is read first because the call needs it.
  if (SUCCEEDED(hr)) hr = args.Long(4, &nIndex);
  if (FAILED(hr)) return hr;
  double dX = 0, dY = 0, dP = 0;
  LONG nT = 0;
  hr = pPoints->GetSignaturePoint(&dX, &dY, &dP, &nT, nIndex);
  // Outputs are written only on S_OK, so after any other result the caller's references are left
  // as they were.
  if (hr != S_OK) return hr;
  // Each output must be a by-reference argument; a failure partway leaves the earlier outputs
  // already written.
  hr = args.OutDouble(0, dX);
  if (SUCCEEDED(hr)) hr = args.OutDouble(1, dY);
  if (SUCCEEDED(hr)) hr = args.OutDouble(2, dP);
  if (SUCCEEDED(hr)) hr = args.OutLong(3, nT);
  return hr;
}

HRESULT InvokeSetSignaturePoint(ISignaturePoints* pPoints, const CDispatchArgs& args) {
  double dX = 0, dY = 0, dP = 0;
  LONG nT = 0, nIndex = 0;
  HRESULT hr = args.Expect(5, false);
  if (SUCCEEDED(hr)) hr = args.Double(0, &dX);
  if (SUCCEEDED(hr)) hr = args.Double(1, &dY);
  if (SUCCEEDED(hr)) hr = args.Double(2, &dP);
  if (SUCCEEDED(hr)) hr = args.Long(3, &nT);
  if (SUCCEEDED(hr)) hr = args.Long(4, &nIndex);
  return SUCCEEDED(hr) ? pPoints->SetSignaturePoint(dX, dY, dP, nT, nIndex) : hr;
}

}  // namespace

HRESULT CSignaturePoints::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 0;  // members are found by name; no type information object is offered
  return S_OK;
}

HRESULT CSignaturePoints::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo != nullptr) *ppTInfo = nullptr;
  // With no type information offered, every index is out of range.
  return DISP_E_BADINDEX;
}

HRESULT CSignaturePoints::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  return DispatchIdsOfNames(kMembers, rgszNames, cNames, rgDispId);
}

HRESULT CSignaturePoints::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                 VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) {
  const CDispatchArgs args(pDispParams, puArgErr);
  // Flags are tested bit by bit, so callers passing DISPATCH_METHOD together with
  // DISPATCH_PROPERTYGET still reach methods.
  const bool bMethod = (wFlags & DISPATCH_METHOD) != 0;
  switch (dispIdMember) {
    case kDispAdd:
      return bMethod ? InvokeAdd(this, args) : DISP_E_MEMBERNOTFOUND;
    case kDispRemoveAt: {
      if (!bMethod) return DISP_E_MEMBERNOTFOUND;
      LONG nIndex = 0;
      HRESULT hr = args.Expect(1, false);
      if (SUCCEEDED(hr)) hr = args.Long(0, &nIndex);
      return SUCCEEDED(hr) ? RemoveAt(nIndex) : hr;
    }
    case kDispClear: {
      if (!bMethod) return DISP_E_MEMBERNOTFOUND;
      const HRESULT hr = args.Expect(0, false);
      return SUCCEEDED(hr) ? Clear() : hr;
    }
    case kDispCount: {
      // Count is a read-only property: a put, or a call without the get flag, is refused.
      if ((wFlags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
      if (HRESULT hr = args.Expect(0, false); FAILED(hr)) return hr;
      LONG nCount = 0;
      // Cannot fail here, since the pointer is not null.
      get_Count(&nCount);
      // A caller that discards the result may pass no result VARIANT; the count is then dropped.
      if (pVarResult != nullptr) {
        VariantInit(pVarResult);
        pVarResult->vt = VT_I4;
        pVarResult->lVal = nCount;
      }
      return S_OK;
    }
    case kDispGetSignaturePoint:
      return bMethod ? InvokeGetSignaturePoint(this, args) : DISP_E_MEMBERNOTFOUND;
    case kDispSetSignaturePoint:
      return bMethod ? InvokeSetSignaturePoint(this, args) : DISP_E_MEMBERNOTFOUND;
    // Unknown DISPIDs end here, including any value GetIDsOfNames never hands out.
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
