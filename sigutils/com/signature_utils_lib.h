// One signature behind the ISignatureUtilsLib interface: its pad and software properties, its
// point list, and the conversions to and from SignData, ISO records and images.
#ifndef VTPAD_SIGUTILS_COM_SIGNATURE_UTILS_LIB_H
#define VTPAD_SIGUTILS_COM_SIGNATURE_UTILS_LIB_H

#include <atomic>
#include <vector>

#include "com/signature_com_interfaces.h"
#include "data/signature_data.h"
#include "image/image_encoder.h"

class CSignatureUtilsLib final : public ISignatureUtilsLib {
 public:
  CSignatureUtilsLib() noexcept;
  ~CSignatureUtilsLib();
  CSignatureUtilsLib(const CSignatureUtilsLib&) = delete;
  CSignatureUtilsLib& operator=(const CSignatureUtilsLib&) = delete;

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // ISignatureUtilsLib
  HRESULT get_SampleRate(double* pVal) override;
  HRESULT put_SampleRate(double newVal) override;
  HRESULT get_MaxPressure(double* pVal) override;
  HRESULT put_MaxPressure(double newVal) override;
  HRESULT get_SensorWidth(double* pVal) override;
  HRESULT put_SensorWidth(double newVal) override;
  HRESULT get_SensorHeight(double* pVal) override;
  HRESULT put_SensorHeight(double newVal) override;
  HRESULT get_SensorXResolution(double* pVal) override;
  HRESULT put_SensorXResolution(double newVal) override;
  HRESULT get_SensorYResolution(double* pVal) override;
  HRESULT put_SensorYResolution(double newVal) override;
  HRESULT get_DisplayWidth(double* pVal) override;
  HRESULT put_DisplayWidth(double newVal) override;
  HRESULT get_DisplayHeight(double* pVal) override;
  HRESULT put_DisplayHeight(double newVal) override;
  HRESULT get_DisplayResolution(double* pVal) override;
  HRESULT put_DisplayResolution(double newVal) override;
  HRESULT get_ModelType(LONG* pVal) override;
  HRESULT put_ModelType(LONG newVal) override;
  HRESULT get_SignaturePoints(ISignaturePoints** pVal) override;
  HRESULT put_SignaturePoints(ISignaturePoints* newVal) override;
  HRESULT ImportSignData(VARIANT vaSignData) override;
  HRESULT CreateSignData(VARIANT* pvaSignData) override;
  HRESULT CreateSignatureImage(double dResolution, LONG nWidth, LONG nHeight, LONG nFileType, LONG nPenWidth,
                               OLE_COLOR clrPen, LONG nOptions, VARIANT* pvaImage) override;
  HRESULT ImportIsoData(VARIANT vaIsoData) override;
  HRESULT CreateIsoData(LONG nOptions, VARIANT vaCustomData, LONG nCustomDataBlocks, VARIANT* pvaIsoData) override;
  HRESULT get_PadId(BSTR* pVal) override;
  HRESULT put_PadId(BSTR newVal) override;
  HRESULT get_SoftwareName(BSTR* pVal) override;
  HRESULT put_SoftwareName(BSTR newVal) override;
  HRESULT get_SoftwareMajor(SHORT* pVal) override;
  HRESULT put_SoftwareMajor(SHORT newVal) override;
  HRESULT get_SoftwareMinor(SHORT* pVal) override;
  HRESULT put_SoftwareMinor(SHORT newVal) override;
  HRESULT get_SoftwareRevision(SHORT* pVal) override;
  HRESULT put_SoftwareRevision(SHORT newVal) override;
  HRESULT get_SoftwareBuild(SHORT* pVal) override;
  HRESULT put_SoftwareBuild(SHORT newVal) override;
  HRESULT get_Timestamp(BSTR* pVal) override;
  HRESULT put_Timestamp(BSTR newVal) override;
  HRESULT Rescale(LONG nXResolution, LONG nYResolution, LONG nPressureResolution, LONG nSampleRate,
                  VARIANT_BOOL bRemoveTimeInformation) override;

 private:
  static HRESULT PutPositive(double* pField, double newVal, const wchar_t* szName);
  // Lends the point list's array to the model; false when there is no list or it is empty.
  bool LendPoints();
  // Frees the points read from a list of another implementation, and the model's hold on them.
  void DropForeignPoints() noexcept;
  // Makes the point list, which must exist, hold copies of the model's points.
  void RefillPointList();
  // A new list of this library, holding one reference.
  static ISignaturePoints* NewPointList();
  template <class Import>
  HRESULT ImportBytes(const VARIANT& vaBytes, Import import);

  std::atomic<ULONG> m_cRef{0};
  CSignatureData m_data;
  CImageEncoder m_encoder;
  ISignaturePoints* m_pSignaturePoints = nullptr;
  // Points of a list that is not this library's own, read through its interface.
  std::vector<SignaturePoint> m_foreignPoints;
};

#endif
