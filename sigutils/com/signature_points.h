// A growable list of signature points: what a signature utilities object reads its signature
// from, and what its imports refill.
#ifndef VTPAD_SIGUTILS_COM_SIGNATURE_POINTS_H
#define VTPAD_SIGUTILS_COM_SIGNATURE_POINTS_H

#include <atomic>
#include <memory>

#include "com/signature_com_interfaces.h"
#include "data/signature_point.h"

// Asked of a point list through QueryInterface: only this library's own lists answer it (with
// their ISignaturePoints), and only theirs hand out through GetData the address of an array of
// SignaturePoint records in this process. Any other list, whatever it is built with, answers
// E_NOINTERFACE and is read point by point.
extern const IID IID_ISignaturePointsInProcess;

class CSignaturePoints final : public ISignaturePoints {
 public:
  // Growth doubles the room; one more doubling past this many points would exceed the largest
  // capacity an array may have (67,108,863 records).
  static constexpr LONG kMaxPoints = 33554432;

  CSignaturePoints() noexcept;
  ~CSignaturePoints();
  CSignaturePoints(const CSignaturePoints&) = delete;
  CSignaturePoints& operator=(const CSignaturePoints&) = delete;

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

  // ISignaturePoints
  HRESULT Add(double dX, double dY, double dP, LONG nT) override;
  HRESULT RemoveAt(LONG nIndex) override;
  HRESULT Clear() override;
  HRESULT get_Count(LONG* pnCount) override;
  HRESULT GetSignaturePoint(double* pdX, double* pdY, double* pdP, LONG* pnT, LONG nIndex) override;
  HRESULT SetSignaturePoint(double dX, double dY, double dP, LONG nT, LONG nIndex) override;
  HRESULT GetData(ULONG_PTR* pdwData) override;
  HRESULT SetData(ULONG_PTR dwData, LONG nCount) override;

 private:
  void CheckIndex(LONG nIndex) const;
  void Grow();

  std::atomic<ULONG> m_cRef{0};
  std::unique_ptr<SignaturePoint[]> m_pPoints;
  LONG m_nCount = 0;
  LONG m_nCapacity = 0;
};

#endif
