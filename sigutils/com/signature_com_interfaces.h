// The COM surface of the signature utilities library as its callers see it: the class and
// interface identifiers and the two dual interfaces, members in type-library order.
#ifndef VTPAD_SIGUTILS_COM_SIGNATURE_COM_INTERFACES_H
#define VTPAD_SIGUTILS_COM_SIGNATURE_COM_INTERFACES_H

#include <cstdint>

#include "win_com.h"
#include "win_oleauto.h"

// The type library calls it an unsigned long; here it must hold an address of this 64-bit
// process, so it is as wide as a pointer.
typedef uintptr_t ULONG_PTR;

// Declared extern and defined elsewhere; the class identifiers key the object map and the
// registry, and the interface identifiers are the ones QueryInterface answers and registration
// enters under Interface.
extern const CLSID CLSID_SignaturePoints;
extern const IID IID_ISignaturePoints;
extern const CLSID CLSID_SignatureUtilsLib;
extern const IID IID_ISignatureUtilsLib;
extern const GUID LIBID_vantoSignatureComUtilsLib;
extern const GUID APPID_vantoSignatureComUtils;

// Members are declared in vtable order after IDispatch's, so early-bound callers reach them by
// slot; inserting or reordering any entry moves every later slot.
struct ISignaturePoints : IDispatch {
  virtual HRESULT Add(double dX, double dY, double dP, LONG nT) = 0;
  virtual HRESULT RemoveAt(LONG nIndex) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT get_Count(LONG* pnCount) = 0;
  // The four out pointers come before the index, matching the type library; the late-bound wrapper
  // therefore reads the index as argument 4.
  virtual HRESULT GetSignaturePoint(double* pdX, double* pdY, double* pdP, LONG* pnT, LONG nIndex) = 0;
  virtual HRESULT SetSignaturePoint(double dX, double dY, double dP, LONG nT, LONG nIndex) = 0;
  // GetData and SetData pass an array address through ULONG_PTR, which is why it is pointer-wide
  // here.
  virtual HRESULT GetData(ULONG_PTR* pdwData) = 0;
  // nCount is a number of points, not bytes.
  virtual HRESULT SetData(ULONG_PTR dwData, LONG nCount) = 0;

 protected:
  // Protected and non-virtual: callers cannot delete through the interface and must go through
  // Release.
  ~ISignaturePoints() = default;
};

// Properties come as get_/put_ pairs, each pair taking two consecutive vtable slots in the order
// shown.
struct ISignatureUtilsLib : IDispatch {
  virtual HRESULT get_SampleRate(double* pVal) = 0;
  virtual HRESULT put_SampleRate(double newVal) = 0;
  virtual HRESULT get_MaxPressure(double* pVal) = 0;
  virtual HRESULT put_MaxPressure(double newVal) = 0;
  virtual HRESULT get_SensorWidth(double* pVal) = 0;
  virtual HRESULT put_SensorWidth(double newVal) = 0;
  virtual HRESULT get_SensorHeight(double* pVal) = 0;
  virtual HRESULT put_SensorHeight(double newVal) = 0;
  virtual HRESULT get_SensorXResolution(double* pVal) = 0;
  virtual HRESULT put_SensorXResolution(double newVal) = 0;
  virtual HRESULT get_SensorYResolution(double* pVal) = 0;
  virtual HRESULT put_SensorYResolution(double newVal) = 0;
  virtual HRESULT get_DisplayWidth(double* pVal) = 0;
  virtual HRESULT put_DisplayWidth(double newVal) = 0;
  virtual HRESULT get_DisplayHeight(double* pVal) = 0;
  virtual HRESULT put_DisplayHeight(double newVal) = 0;
  virtual HRESULT get_DisplayResolution(double* pVal) = 0;
  virtual HRESULT put_DisplayResolution(double newVal) = 0;
  virtual HRESULT get_ModelType(LONG* pVal) = 0;
  virtual HRESULT put_ModelType(LONG newVal) = 0;
  // The points property is an interface pointer to a point list.
  virtual HRESULT get_SignaturePoints(ISignaturePoints** pVal) = 0;
  virtual HRESULT put_SignaturePoints(ISignaturePoints* newVal) = 0;
  // Import methods take their data VARIANT by value; the matching create methods fill a VARIANT
  // the caller passes.
  virtual HRESULT ImportSignData(VARIANT vaSignData) = 0;
  virtual HRESULT CreateSignData(VARIANT* pvaSignData) = 0;
  virtual HRESULT CreateSignatureImage(double dResolution, LONG nWidth, LONG nHeight, LONG nFileType,
                                       LONG nPenWidth, OLE_COLOR clrPen, LONG nOptions, VARIANT* pvaImage) = 0;
  virtual HRESULT ImportIsoData(VARIANT vaIsoData) = 0;
  virtual HRESULT CreateIsoData(LONG nOptions, VARIANT vaCustomData, LONG nCustomDataBlocks,
                                VARIANT* pvaIsoData) = 0;
  // String properties exchange BSTRs; by the usual COM rule the caller frees the BSTR a get_
  // returns.
  virtual HRESULT get_PadId(BSTR* pVal) = 0;
  virtual HRESULT put_PadId(BSTR newVal) = 0;
  virtual HRESULT get_SoftwareName(BSTR* pVal) = 0;
  virtual HRESULT put_SoftwareName(BSTR newVal) = 0;
  virtual HRESULT get_SoftwareMajor(SHORT* pVal) = 0;
  virtual HRESULT put_SoftwareMajor(SHORT newVal) = 0;
  virtual HRESULT get_SoftwareMinor(SHORT* pVal) = 0;
  virtual HRESULT put_SoftwareMinor(SHORT newVal) = 0;
  virtual HRESULT get_SoftwareRevision(SHORT* pVal) = 0;
  virtual HRESULT put_SoftwareRevision(SHORT newVal) = 0;
  virtual HRESULT get_SoftwareBuild(SHORT* pVal) = 0;
  virtual HRESULT put_SoftwareBuild(SHORT newVal) = 0;
  virtual HRESULT get_Timestamp(BSTR* pVal) = 0;
  virtual HRESULT put_Timestamp(BSTR newVal) = 0;
  // The last argument is a VARIANT_BOOL, VARIANT_TRUE (-1) or VARIANT_FALSE (0).
  virtual HRESULT Rescale(LONG nXResolution, LONG nYResolution, LONG nPressureResolution, LONG nSampleRate,
                          VARIANT_BOOL bRemoveTimeInformation) = 0;

 protected:
  ~ISignatureUtilsLib() = default;
};

#endif
