/*
 * Implements the point list as a reference-counted object over a heap array of SignaturePoint
 * records, with m_nCount of them used and m_nCapacity allocated. Add grows the array by doubling,
 * SetData replaces it with a copy sized to the next power of two, and Clear frees it. Failures
 * inside the ComCall lambdas are thrown as CVTError, and each living object holds one module lock
 * from construction to destruction.
 */
#include "com/signature_points.h"

#include <cstring>

#include "com/com_call.h"
#include "com/module_lock.h"

CSignaturePoints::CSignaturePoints() noexcept { ModuleLock(); }

CSignaturePoints::~CSignaturePoints() { ModuleUnlock(); }

HRESULT CSignaturePoints::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISignaturePoints ||
      riid == IID_ISignaturePointsInProcess) {
    *ppv = static_cast<ISignaturePoints*>(this);
    // Every interface asked for is served by the same ISignaturePoints base, so one reference
    // count covers them all.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CSignaturePoints::AddRef() { return ++m_cRef; }

ULONG CSignaturePoints::Release() {
  const ULONG cRef = --m_cRef;
  // The last Release deletes the object, whose destructor drops its module lock.
  if (cRef == 0) delete this;
  return cRef;
}

void CSignaturePoints::CheckIndex(LONG nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) throw CVTError(VTSIG_INDEX_OUT_OF_RANGE);
}

void CSignaturePoints::Grow() {
  const LONG nCapacity = m_nCapacity == 0 ? 1 : m_nCapacity * 2;
  // Capacity runs 1, 2, 4, ... up to kMaxPoints (2^25); the doubling after that exceeds it and
  // fails.
  if (nCapacity > kMaxPoints) throw CVTError(E_OUTOFMEMORY, L"m_pPoints");
  std::unique_ptr<SignaturePoint[]> pPoints(new (std::nothrow) SignaturePoint[nCapacity]());
  if (!pPoints) throw CVTError(E_OUTOFMEMORY, L"m_pPoints");
  // Only the used records are copied; the new tail stays zero-initialised.
  if (m_nCount > 0) std::memcpy(pPoints.get(), m_pPoints.get(), sizeof(SignaturePoint) * m_nCount);
  m_pPoints = std::move(pPoints);
  m_nCapacity = nCapacity;
}

HRESULT CSignaturePoints::Add(double dX, double dY, double dP, LONG nT) {
  return ComCall([&] {
    if (m_nCount == m_nCapacity) Grow();
    SignaturePoint& point = m_pPoints[m_nCount];
    point.x = dX;
    point.y = dY;
    point.p = dP;
    point.t = nT;
    ++m_nCount;
    return S_OK;
  });
}

HRESULT CSignaturePoints::RemoveAt(LONG nIndex) {
  return ComCall([&] {
    CheckIndex(nIndex);
    // Shifts the records after nIndex one slot left: with 5 points, removing index 1 moves 3
    // records, and removing the last moves none.
    std::memmove(&m_pPoints[nIndex], &m_pPoints[nIndex + 1], sizeof(SignaturePoint) * (m_nCount - nIndex - 1));
    --m_nCount;
    return S_OK;
  });
}

HRESULT CSignaturePoints::Clear() {
  // Frees the array, so GetData returns null until points are added again.
  m_pPoints.reset();
  m_nCount = 0;
  m_nCapacity = 0;
  return S_OK;
}

HRESULT CSignaturePoints::get_Count(LONG* pnCount) {
  if (pnCount == nullptr) return E_POINTER;
  *pnCount = m_nCount;
  return S_OK;
}

HRESULT CSignaturePoints::GetSignaturePoint(double* pdX, double* pdY, double* pdP, LONG* pnT, LONG nIndex) {
  return ComCall([&] {
    CheckIndex(nIndex);
    // The index is checked before the pointers, so a bad index is reported ahead of a null out
    // pointer.
    if (pdX == nullptr || pdY == nullptr || pdP == nullptr || pnT == nullptr) throw CVTError(E_POINTER);
    const SignaturePoint& point = m_pPoints[nIndex];
    *pdX = point.x;
    *pdY = point.y;
    *pdP = point.p;
    *pnT = point.t;
    return S_OK;
  });
}

HRESULT CSignaturePoints::SetSignaturePoint(double dX, double dY, double dP, LONG nT, LONG nIndex) {
  return ComCall([&] {
    CheckIndex(nIndex);
    SignaturePoint& point = m_pPoints[nIndex];
    point.x = dX;
    point.y = dY;
    point.p = dP;
    point.t = nT;
    return S_OK;
  });
}

HRESULT CSignaturePoints::GetData(ULONG_PTR* pdwData) {
  if (pdwData == nullptr) return E_POINTER;
  *pdwData = reinterpret_cast<ULONG_PTR>(m_pPoints.get());
  return S_OK;
}

HRESULT CSignaturePoints::SetData(ULONG_PTR dwData, LONG nCount) {
  return ComCall([&] {
    if (nCount <= 0) return Clear();
    if (dwData == 0) throw CVTError(E_POINTER, L"dwData");
    if (nCount > kMaxPoints) throw CVTError(E_OUTOFMEMORY, L"m_pPoints");
    // The new array is filled before the old one goes: the source may be this list's own array.
    LONG nCapacity = 1;
    while (nCapacity < nCount) nCapacity *= 2;
    std::unique_ptr<SignaturePoint[]> pPoints(new (std::nothrow) SignaturePoint[nCapacity]());
    if (!pPoints) throw CVTError(E_OUTOFMEMORY, L"m_pPoints");
    std::memcpy(pPoints.get(), reinterpret_cast<const void*>(dwData), sizeof(SignaturePoint) * nCount);
    m_pPoints = std::move(pPoints);
    m_nCount = nCount;
    m_nCapacity = nCapacity;
    return S_OK;
  });
}
