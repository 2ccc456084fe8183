// Late binding for the two dual interfaces: names to DISPIDs from the type library's member
// table, and the arguments of Invoke read in declaration order with the usual coercions.
#ifndef VTPAD_SIGUTILS_COM_DISPATCH_SUPPORT_H
#define VTPAD_SIGUTILS_COM_DISPATCH_SUPPORT_H

#include <span>

#include "com/signature_com_interfaces.h"

struct DispatchMember {
  const char16_t* szName;
  DISPID id;
};

HRESULT DispatchIdsOfNames(std::span<const DispatchMember> members, LPOLESTR* rgszNames, UINT cNames,
                           DISPID* rgDispId);

// The arguments of one Invoke. Each getter reads argument nIndex (0 = the first declared one),
// following a by-reference VARIANT, and converts it; a missing argument is DISP_E_PARAMNOTFOUND,
// one that cannot be converted DISP_E_TYPEMISMATCH (with *puArgErr set).
class CDispatchArgs {
 public:
  CDispatchArgs(DISPPARAMS* pParams, UINT* puArgErr) noexcept : m_pParams(pParams), m_puArgErr(puArgErr) {}

  // DISP_E_BADPARAMCOUNT unless exactly nCount arguments came; named arguments other than the
  // value of a property put are refused.
  HRESULT Expect(UINT nCount, bool bPropertyPut) const;

  HRESULT Double(UINT nIndex, double* pValue) const;
  HRESULT Long(UINT nIndex, LONG* pValue) const;
  HRESULT Short(UINT nIndex, SHORT* pValue) const;
  HRESULT Bool(UINT nIndex, VARIANT_BOOL* pValue) const;
  HRESULT Bstr(UINT nIndex, BSTR* pValue) const;        // borrowed: stays the caller's
  HRESULT Variant(UINT nIndex, VARIANT* pValue) const;  // a shallow copy: stays the caller's
  HRESULT Unknown(UINT nIndex, IUnknown** pValue) const;  // borrowed, may be null

  // [out] arguments: a reference to a double, a long or a VARIANT.
  HRESULT OutDouble(UINT nIndex, double dValue) const;
  HRESULT OutLong(UINT nIndex, LONG nValue) const;

 private:
  const VARIANT* Arg(UINT nIndex) const;
  HRESULT Mismatch(UINT nIndex) const;

  DISPPARAMS* m_pParams;
  UINT* m_puArgErr;
};

#endif
