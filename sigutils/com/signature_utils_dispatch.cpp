// Late binding of ISignatureUtilsLib, by the DISPIDs of the type library.
#include <array>

#include "callers_interfaces.h"

#include "com/dispatch_support.h"
#include "com/signature_utils_lib.h"

namespace {

// Names to DISPIDs for GetIDsOfNames. The numbers run from 2 to 25 without gaps and must match the
// ranges and cases in Invoke and the order of the two property tables below.
constexpr std::array<DispatchMember, 24> kMembers{{
    {u"SampleRate", 2},       {u"MaxPressure", 3},     {u"SensorWidth", 4},
    {u"SensorHeight", 5},     {u"SensorXResolution", 6}, {u"SensorYResolution", 7},
    {u"DisplayWidth", 8},     {u"DisplayHeight", 9},   {u"DisplayResolution", 10},
    {u"ModelType", 11},       {u"SignaturePoints", 12}, {u"ImportSignData", 13},
    {u"CreateSignData", 14},  {u"CreateSignatureImage", 15}, {u"ImportIsoData", 16},
    {u"CreateIsoData", 17},   {u"PadId", 18},          {u"SoftwareName", 19},
    {u"SoftwareMajor", 20},   {u"SoftwareMinor", 21},  {u"SoftwareRevision", 22},
    {u"SoftwareBuild", 23},   {u"Timestamp", 24},      {u"Rescale", 25},
}};

using DoubleGet = HRESULT (ISignatureUtilsLib::*)(double*);
using DoublePut = HRESULT (ISignatureUtilsLib::*)(double);
using ShortGet = HRESULT (ISignatureUtilsLib::*)(SHORT*);
using ShortPut = HRESULT (ISignatureUtilsLib::*)(SHORT);
using TextGet = HRESULT (ISignatureUtilsLib::*)(BSTR*);
using TextPut = HRESULT (ISignatureUtilsLib::*)(BSTR);

// The getter and setter of one double property, called on the library pointer by
// CInvocation::Double.
struct DoubleProperty {
  DoubleGet get;
  DoublePut put;
};

// DISPIDs 2 to 10, in order.
constexpr std::array<DoubleProperty, 9> kDoubleProperties{{
    {&ISignatureUtilsLib::get_SampleRate, &ISignatureUtilsLib::put_SampleRate},
    {&ISignatureUtilsLib::get_MaxPressure, &ISignatureUtilsLib::put_MaxPressure},
    {&ISignatureUtilsLib::get_SensorWidth, &ISignatureUtilsLib::put_SensorWidth},
    {&ISignatureUtilsLib::get_SensorHeight, &ISignatureUtilsLib::put_SensorHeight},
    {&ISignatureUtilsLib::get_SensorXResolution, &ISignatureUtilsLib::put_SensorXResolution},
    {&ISignatureUtilsLib::get_SensorYResolution, &ISignatureUtilsLib::put_SensorYResolution},
    {&ISignatureUtilsLib::get_DisplayWidth, &ISignatureUtilsLib::put_DisplayWidth},
    {&ISignatureUtilsLib::get_DisplayHeight, &ISignatureUtilsLib::put_DisplayHeight},
    {&ISignatureUtilsLib::get_DisplayResolution, &ISignatureUtilsLib::put_DisplayResolution},
}};

// The same pairing for the SHORT software number properties, used by CInvocation::Short.
struct ShortProperty {
  ShortGet get;
  ShortPut put;
};

// DISPIDs 20 to 23, in order.
constexpr std::array<ShortProperty, 4> kShortProperties{{
    {&ISignatureUtilsLib::get_SoftwareMajor, &ISignatureUtilsLib::put_SoftwareMajor},
    {&ISignatureUtilsLib::get_SoftwareMinor, &ISignatureUtilsLib::put_SoftwareMinor},
    {&ISignatureUtilsLib::get_SoftwareRevision, &ISignatureUtilsLib::put_SoftwareRevision},
    {&ISignatureUtilsLib::get_SoftwareBuild, &ISignatureUtilsLib::put_SoftwareBuild},
}};

// A property get is recognised by its flag alone, so a call that also carries DISPATCH_METHOD
// still reaches the getter.
bool IsGet(WORD wFlags) { return (wFlags & DISPATCH_PROPERTYGET) != 0; }
// A reference put is treated as a plain put. The property members test put before get, so a call
// flagged both ways writes.
bool IsPut(WORD wFlags) { return (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

// Fills the caller's result VARIANT with one value of the given type. The member pointer picks the
// union field, so vt and field must agree, as VT_R8 goes with dblVal. A null result pointer means
// the caller wants no value.
template <class T>
void SetResult(VARIANT* pVarResult, VARTYPE vt, T value, T VARIANT::*field) {
  if (pVarResult == nullptr) return;
  VariantInit(pVarResult);
  pVarResult->vt = vt;
  pVarResult->*field = value;
}

// Holds the arguments of one Invoke call and runs the member chosen by its DISPID. The member
// methods check the flags, convert the arguments through CDispatchArgs, call the
// ISignatureUtilsLib method and pack its output into the result VARIANT.
class CInvocation {
 public:
  CInvocation(ISignatureUtilsLib* pLib, WORD wFlags, DISPPARAMS* pParams, VARIANT* pVarResult, UINT* puArgErr)
      : m_pLib(pLib), m_wFlags(wFlags), m_args(pParams, puArgErr), m_pVarResult(pVarResult) {}

  // A put expects one argument, read as a double. A get stores VT_R8 only on success, so a failing
  // getter leaves the result untouched.
  HRESULT Double(const DoubleProperty& property) {
    if (IsPut(m_wFlags)) {
      double value = 0;
      HRESULT hr = m_args.Expect(1, true);
      if (SUCCEEDED(hr)) hr = m_args.Double(0, &value);
      return SUCCEEDED(hr) ? (m_pLib->*property.put)(value) : hr;
    }
    // A call that is neither a get nor a put, such as a plain method call, is reported as an
    // unknown member.
    if (!IsGet(m_wFlags)) return DISP_E_MEMBERNOTFOUND;
    double value = 0;
    const HRESULT hr = (m_pLib->*property.get)(&value);
    if (SUCCEEDED(hr)) SetResult(m_pVarResult, VT_R8, value, &VARIANT::dblVal);
    return hr;
  }

  // Same scheme as Double, with the value read as SHORT and returned as VT_I2.
  HRESULT Short(const ShortProperty& property) {
    if (IsPut(m_wFlags)) {
      SHORT value = 0;
      HRESULT hr = m_args.Expect(1, true);
      if (SUCCEEDED(hr)) hr = m_args.Short(0, &value);
      return SUCCEEDED(hr) ? (m_pLib->*property.put)(value) : hr;
    }
    if (!IsGet(m_wFlags)) return DISP_E_MEMBERNOTFOUND;
    SHORT value = 0;
    const HRESULT hr = (m_pLib->*property.get)(&value);
    if (SUCCEEDED(hr)) SetResult(m_pVarResult, VT_I2, value, &VARIANT::iVal);
    return hr;
  }

  // The string from the getter is handed to the result VARIANT, which the caller then owns. It is
  // freed at once when no result is wanted.
  HRESULT Text(TextGet get, TextPut put) {
    if (IsPut(m_wFlags)) {
      BSTR value = nullptr;
      HRESULT hr = m_args.Expect(1, true);
      if (SUCCEEDED(hr)) hr = m_args.Bstr(0, &value);
      return SUCCEEDED(hr) ? (m_pLib->*put)(value) : hr;
    }
    if (!IsGet(m_wFlags)) return DISP_E_MEMBERNOTFOUND;
    BSTR value = nullptr;
    const HRESULT hr = (m_pLib->*get)(&value);
    if (FAILED(hr)) return hr;
    if (m_pVarResult == nullptr) {
      SysFreeString(value);
      return hr;
    }
    SetResult(m_pVarResult, VT_BSTR, value, &VARIANT::bstrVal);
    return hr;
  }

  // ModelType travels as VT_I4. Which values are allowed is left to put_ModelType.
  HRESULT ModelType() {
    if (IsPut(m_wFlags)) {
      LONG value = 0;
      HRESULT hr = m_args.Expect(1, true);
      if (SUCCEEDED(hr)) hr = m_args.Long(0, &value);
      return SUCCEEDED(hr) ? m_pLib->put_ModelType(value) : hr;
    }
    if (!IsGet(m_wFlags)) return DISP_E_MEMBERNOTFOUND;
    LONG value = 0;
    const HRESULT hr = m_pLib->get_ModelType(&value);
    if (SUCCEEDED(hr)) SetResult(m_pVarResult, VT_I4, value, &VARIANT::lVal);
    return hr;
  }

  // A put accepts any object that answers IID_ISignaturePoints, or a null object, which leaves the
  // library with no list. A get returns the list as VT_DISPATCH.
  VTPAD_CALLS_CALLERS_INTERFACES HRESULT SignaturePoints() {
    if (IsPut(m_wFlags)) {
      IUnknown* pUnknown = nullptr;
      HRESULT hr = m_args.Expect(1, true);
      if (SUCCEEDED(hr)) hr = m_args.Unknown(0, &pUnknown);
      if (FAILED(hr)) return hr;
      ISignaturePoints* pPoints = nullptr;
      // A null IUnknown skips the query and passes null on. An object without the interface gives
      // DISP_E_TYPEMISMATCH.
      if (pUnknown != nullptr &&
          FAILED(pUnknown->QueryInterface(IID_ISignaturePoints, reinterpret_cast<void**>(&pPoints))))
        return DISP_E_TYPEMISMATCH;
      hr = m_pLib->put_SignaturePoints(pPoints);
      // put_SignaturePoints takes its own reference, so the one from QueryInterface is dropped
      // here.
      if (pPoints != nullptr) pPoints->Release();
      return hr;
    }
    if (!IsGet(m_wFlags)) return DISP_E_MEMBERNOTFOUND;
    ISignaturePoints* pPoints = nullptr;
    const HRESULT hr = m_pLib->get_SignaturePoints(&pPoints);
    if (FAILED(hr)) return hr;
    // get_SignaturePoints returns an added reference. With no result VARIANT it is released here;
    // otherwise the VARIANT owns it.
    if (m_pVarResult == nullptr) {
      pPoints->Release();
      return hr;
    }
    // The list is stored as its IDispatch base, the pointer type the VT_DISPATCH field holds.
    SetResult<IDispatch*>(m_pVarResult, VT_DISPATCH, pPoints, &VARIANT::pdispVal);
    return hr;
  }

  // Import members are methods only. Their single VARIANT argument is passed on to the import by
  // value.
  HRESULT Import(HRESULT (ISignatureUtilsLib::*import)(VARIANT)) {
    if ((m_wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    VARIANT value;
    HRESULT hr = m_args.Expect(1, false);
    if (SUCCEEDED(hr)) hr = m_args.Variant(0, &value);
    return SUCCEEDED(hr) ? (m_pLib->*import)(value) : hr;
  }

  // The [out, retval] VARIANT goes to the caller's result, or is freed when none is wanted.
  HRESULT Result(HRESULT hr, VARIANT& result) {
    // The VARIANT is handed over by a plain copy of its bits, so ownership of any array it holds
    // passes to the caller, and result must not be cleared afterwards.
    if (m_pVarResult != nullptr)
      *m_pVarResult = result;
    else
      VariantClear(&result);
    return hr;
  }

  // No arguments are accepted. The output VARIANT starts empty, so Result has a valid value to
  // hand over or clear even when the call fails.
  HRESULT CreateSignData() {
    if ((m_wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (HRESULT hr = m_args.Expect(0, false); FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    return Result(m_pLib->CreateSignData(&result), result);
  }

  HRESULT CreateSignatureImage() {
    if ((m_wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    double dResolution = 0;
    LONG nWidth = 0, nHeight = 0, nFileType = 0, nPenWidth = 0, nColor = 0, nOptions = 0;
    // Seven arguments, read in the order of CreateSignatureImage's parameters. The first failing
    // conversion stops the reading and is returned.
    HRESULT hr = m_args.Expect(7, false);
    if (SUCCEEDED(hr)) hr = m_args.Double(0, &dResolution);
    if (SUCCEEDED(hr)) hr = m_args.Long(1, &nWidth);
    if (SUCCEEDED(hr)) hr = m_args.Long(2, &nHeight);
    if (SUCCEEDED(hr)) hr = m_args.Long(3, &nFileType);
    if (SUCCEEDED(hr)) hr = m_args.Long(4, &nPenWidth);
    if (SUCCEEDED(hr)) hr = m_args.Long(5, &nColor);
    if (SUCCEEDED(hr)) hr = m_args.Long(6, &nOptions);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    // The pen colour is read as a LONG and reinterpreted as OLE_COLOR, so -1 becomes 0xFFFFFFFF.
    return Result(m_pLib->CreateSignatureImage(dResolution, nWidth, nHeight, nFileType, nPenWidth,
                                               static_cast<OLE_COLOR>(nColor), nOptions, &result),
                  result);
  }

  // Three arguments: the options, the custom data VARIANT as given, and the block count.
  HRESULT CreateIsoData() {
    if ((m_wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    LONG nOptions = 0, nBlocks = 0;
    VARIANT custom;
    HRESULT hr = m_args.Expect(3, false);
    if (SUCCEEDED(hr)) hr = m_args.Long(0, &nOptions);
    if (SUCCEEDED(hr)) hr = m_args.Variant(1, &custom);
    if (SUCCEEDED(hr)) hr = m_args.Long(2, &nBlocks);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    return Result(m_pLib->CreateIsoData(nOptions, custom, nBlocks, &result), result);
  }

  // Four LONG values, then a VARIANT_BOOL telling whether time information is removed.
  HRESULT Rescale() {
    if ((m_wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    LONG nX = 0, nY = 0, nP = 0, nRate = 0;
    VARIANT_BOOL bRemove = VARIANT_FALSE;
    HRESULT hr = m_args.Expect(5, false);
    if (SUCCEEDED(hr)) hr = m_args.Long(0, &nX);
    if (SUCCEEDED(hr)) hr = m_args.Long(1, &nY);
    if (SUCCEEDED(hr)) hr = m_args.Long(2, &nP);
    if (SUCCEEDED(hr)) hr = m_args.Long(3, &nRate);
    if (SUCCEEDED(hr)) hr = m_args.Bool(4, &bRemove);
    return SUCCEEDED(hr) ? m_pLib->Rescale(nX, nY, nP, nRate, bRemove) : hr;
  }

 private:
  // Not owned and no reference taken, so the object must outlive the call, as it does inside its
  // own Invoke.
  ISignatureUtilsLib* m_pLib;
  WORD m_wFlags;
  // Argument reader built over the caller's DISPPARAMS, together with puArgErr.
  CDispatchArgs m_args;
  VARIANT* m_pVarResult;
};

}  // namespace

HRESULT CSignatureUtilsLib::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 0;  // members are found by name; no type information object is offered
  return S_OK;
}

// No type information is offered, so every index is out of range. The out pointer is nulled when
// one is given.
HRESULT CSignatureUtilsLib::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo != nullptr) *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

// Names are looked up in kMembers only. The interface ID and the locale are ignored.
HRESULT CSignatureUtilsLib::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  return DispatchIdsOfNames(kMembers, rgszNames, cNames, rgDispId);
}

// Routes a DISPID to a CInvocation member. DISPIDs 2 to 10 index kDoubleProperties and 20 to 23
// index kShortProperties, so DISPID 5 reads entry 3, SensorHeight, and DISPID 22 reads entry 2,
// SoftwareRevision. The rest are switched one by one.
HRESULT CSignatureUtilsLib::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) {
  CInvocation call(this, wFlags, pDispParams, pVarResult, puArgErr);
  if (dispIdMember >= 2 && dispIdMember <= 10) return call.Double(kDoubleProperties[dispIdMember - 2]);
  if (dispIdMember >= 20 && dispIdMember <= 23) return call.Short(kShortProperties[dispIdMember - 20]);
  switch (dispIdMember) {
    case 11: return call.ModelType();
    case 12: return call.SignaturePoints();
    case 13: return call.Import(&ISignatureUtilsLib::ImportSignData);
    case 14: return call.CreateSignData();
    case 15: return call.CreateSignatureImage();
    case 16: return call.Import(&ISignatureUtilsLib::ImportIsoData);
    case 17: return call.CreateIsoData();
    case 18: return call.Text(&ISignatureUtilsLib::get_PadId, &ISignatureUtilsLib::put_PadId);
    case 19: return call.Text(&ISignatureUtilsLib::get_SoftwareName, &ISignatureUtilsLib::put_SoftwareName);
    case 24: return call.Text(&ISignatureUtilsLib::get_Timestamp, &ISignatureUtilsLib::put_Timestamp);
    case 25: return call.Rescale();
    // Any DISPID outside 2 to 25 is unknown, including 1 and negative ones.
    default: return DISP_E_MEMBERNOTFOUND;
  }
}
