/*
 * Helpers for a hand-written IDispatch: name lookup against a member table, and typed access to
 * the DISPPARAMS of an Invoke call. Arguments are addressed in call order while rgvarg holds them
 * in reverse, so index i maps to cArgs - 1 - i. Numeric reads accept any numeric VARIANT kind,
 * whole-number reads round and range-check, and a mismatch reports its position through puArgErr.
 */
#include "com/dispatch_support.h"

#include <cmath>
#include <limits>

namespace {

// Only A to Z fold, so names match without regard to case for ASCII letters alone.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  // The names are equal only if both end together, so "Width" does not match "Widths".
  return *a == *b;
}

// A number in the VARIANT as a double; false for anything that is no number.
bool AsNumber(const VARIANT& v, double* pValue) {
  switch (v.vt) {
    case VT_R8: *pValue = v.dblVal; return true;
    case VT_R4: *pValue = v.fltVal; return true;
    case VT_I4:
    case VT_INT: *pValue = v.lVal; return true;
    case VT_I2: *pValue = v.iVal; return true;
    case VT_UI1: *pValue = v.bVal; return true;
    // VARIANT_TRUE is -1, so true reads as -1.0 and, through Bool, as true again.
    case VT_BOOL: *pValue = v.boolVal; return true;
    default: return false;
  }
}

// Whole-number conversions round half to even and refuse what does not fit, as Automation does.
template <class T>
bool AsWhole(const VARIANT& v, T* pValue) {
  double d = 0;
  if (!AsNumber(v, &d) || !std::isfinite(d)) return false;
  // Example: 2.5 rounds to 2 and 3.5 to 4 under the default rounding mode; 40000.0 then fails the
  // SHORT range.
  d = std::nearbyint(d);
  // The comparison is made in double, where every LONG and SHORT limit is exact.
  if (d < std::numeric_limits<T>::min() || d > std::numeric_limits<T>::max()) return false;
  *pValue = static_cast<T>(d);
  return true;
}

}  // namespace

HRESULT DispatchIdsOfNames(std::span<const DispatchMember> members, LPOLESTR* rgszNames, UINT cNames,
                           DISPID* rgDispId) {
  if (rgszNames == nullptr || rgDispId == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  // Every slot starts out unknown, so the slots for argument names stay DISPID_UNKNOWN.
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  if (cNames == 0) return S_OK;
  // Only the member's name is known; its argument names are not.
  for (const DispatchMember& member : members)
    if (rgszNames[0] != nullptr && SameName(member.szName, rgszNames[0])) rgDispId[0] = member.id;
  // With argument names, slot 0 still gets the member's id, but the call reports unknown names.
  if (rgDispId[0] == DISPID_UNKNOWN || cNames > 1) hr = DISP_E_UNKNOWNNAME;
  return hr;
}

HRESULT CDispatchArgs::Expect(UINT nCount, bool bPropertyPut) const {
  if (m_pParams == nullptr) return E_INVALIDARG;
  // A property put passes its value as one named argument, DISPID_PROPERTYPUT; every other call
  // must pass none.
  if (m_pParams->cNamedArgs > (bPropertyPut ? 1u : 0u)) return DISP_E_NONAMEDARGS;
  if (bPropertyPut && m_pParams->cNamedArgs == 1 &&
      (m_pParams->rgdispidNamedArgs == nullptr || m_pParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
    return DISP_E_PARAMNOTFOUND;
  // The count must match exactly; no argument is optional.
  if (m_pParams->cArgs != nCount) return DISP_E_BADPARAMCOUNT;
  if (nCount > 0 && m_pParams->rgvarg == nullptr) return E_INVALIDARG;
  return S_OK;
}

const VARIANT* CDispatchArgs::Arg(UINT nIndex) const {
  if (m_pParams == nullptr || nIndex >= m_pParams->cArgs || m_pParams->rgvarg == nullptr) return nullptr;
  // Example: with cArgs 3, index 0 is rgvarg[2], the caller's first argument.
  const VARIANT* v = &m_pParams->rgvarg[m_pParams->cArgs - 1 - nIndex];
  // One level of by-reference VARIANT is followed; other by-reference kinds come back as they are
  // and fail the type checks.
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
  return v;
}

HRESULT CDispatchArgs::Mismatch(UINT nIndex) const {
  // puArgErr gets the rgvarg position, not the call-order index.
  if (m_puArgErr != nullptr) *m_puArgErr = m_pParams->cArgs - 1 - nIndex;
  return DISP_E_TYPEMISMATCH;
}

HRESULT CDispatchArgs::Double(UINT nIndex, double* pValue) const {
  const VARIANT* v = Arg(nIndex);
  if (v == nullptr) return DISP_E_PARAMNOTFOUND;
  return AsNumber(*v, pValue) ? S_OK : Mismatch(nIndex);
}

HRESULT CDispatchArgs::Long(UINT nIndex, LONG* pValue) const {
  const VARIANT* v = Arg(nIndex);
  if (v == nullptr) return DISP_E_PARAMNOTFOUND;
  return AsWhole(*v, pValue) ? S_OK : Mismatch(nIndex);
}

HRESULT CDispatchArgs::Short(UINT nIndex, SHORT* pValue) const {
  const VARIANT* v = Arg(nIndex);
  if (v == nullptr) return DISP_E_PARAMNOTFOUND;
  return AsWhole(*v, pValue) ? S_OK : Mismatch(nIndex);
}

HRESULT CDispatchArgs::Bool(UINT nIndex, VARIANT_BOOL* pValue) const {
  const VARIANT* v = Arg(nIndex);
  if (v == nullptr) return DISP_E_PARAMNOTFOUND;
  double d = 0;
  if (!AsNumber(*v, &d)) return Mismatch(nIndex);
  *pValue = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CDispatchArgs::Bstr(UINT nIndex, BSTR* pValue) const {
  const VARIANT* v = Arg(nIndex);
  if (v == nullptr) return DISP_E_PARAMNOTFOUND;
  // On success the pointer is handed out without a copy, so the caller still owns the string.
  if (v->vt != VT_BSTR) return Mismatch(nIndex);
  *pValue = v->bstrVal;
  return S_OK;
}

HRESULT CDispatchArgs::Variant(UINT nIndex, VARIANT* pValue) const {
  if (m_pParams == nullptr || nIndex >= m_pParams->cArgs || m_pParams->rgvarg == nullptr)
    return DISP_E_PARAMNOTFOUND;
  // The method itself follows a by-reference VARIANT, so it is handed on as it came.
  *pValue = m_pParams->rgvarg[m_pParams->cArgs - 1 - nIndex];
  return S_OK;
}

HRESULT CDispatchArgs::Unknown(UINT nIndex, IUnknown** pValue) const {
  const VARIANT* v = Arg(nIndex);
  if (v == nullptr) return DISP_E_PARAMNOTFOUND;
  // The interface is handed out without AddRef; a dispatch pointer is returned as an IUnknown.
  if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
    *pValue = v->punkVal;
    return S_OK;
  }
  // An empty or null VARIANT gives a null interface and success.
  if (v->vt == VT_EMPTY || v->vt == VT_NULL) {
    *pValue = nullptr;
    return S_OK;
  }
  return Mismatch(nIndex);
}

HRESULT CDispatchArgs::OutDouble(UINT nIndex, double dValue) const {
  if (m_pParams == nullptr || nIndex >= m_pParams->cArgs) return DISP_E_PARAMNOTFOUND;
  VARIANT& v = m_pParams->rgvarg[m_pParams->cArgs - 1 - nIndex];
  // The value goes into a by-reference double, or into a by-reference VARIANT whose old contents
  // are freed and replaced by a VT_R8.
  if (v.vt == (VT_BYREF | VT_R8) && v.pdblVal != nullptr) {
    *v.pdblVal = dValue;
  } else if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal != nullptr) {
    // VariantClear frees what the VARIANT held before it is overwritten.
    VariantClear(v.pvarVal);
    v.pvarVal->vt = VT_R8;
    v.pvarVal->dblVal = dValue;
  } else {
    return Mismatch(nIndex);
  }
  return S_OK;
}

HRESULT CDispatchArgs::OutLong(UINT nIndex, LONG nValue) const {
  if (m_pParams == nullptr || nIndex >= m_pParams->cArgs) return DISP_E_PARAMNOTFOUND;
  VARIANT& v = m_pParams->rgvarg[m_pParams->cArgs - 1 - nIndex];
  // These are the same two forms as in OutDouble, with VT_I4 in place of VT_R8.
  if (v.vt == (VT_BYREF | VT_I4) && v.plVal != nullptr) {
    *v.plVal = nValue;
  } else if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal != nullptr) {
    VariantClear(v.pvarVal);
    v.pvarVal->vt = VT_I4;
    v.pvarVal->lVal = nValue;
  } else {
    return Mismatch(nIndex);
  }
  return S_OK;
}
