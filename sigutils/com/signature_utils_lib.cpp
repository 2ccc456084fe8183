#include "com/signature_utils_lib.h"

#include <algorithm>

#include "callers_interfaces.h"

#include "com/com_call.h"
#include "com/module_lock.h"
#include "com/signature_points.h"

// The imaging stand-in needs no start-up, so there is no imaging token to keep.
CSignatureUtilsLib::CSignatureUtilsLib() noexcept { ModuleLock(); }

VTPAD_CALLS_CALLERS_INTERFACES CSignatureUtilsLib::~CSignatureUtilsLib() {
  ModuleUnlock();
  m_data.Reset();
  if (m_pSignaturePoints != nullptr) m_pSignaturePoints->Release();
}

HRESULT CSignatureUtilsLib::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISignatureUtilsLib) {
    *ppv = static_cast<ISignatureUtilsLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CSignatureUtilsLib::AddRef() { return ++m_cRef; }

ULONG CSignatureUtilsLib::Release() {
  const ULONG cRef = --m_cRef;
  if (cRef == 0) delete this;
  return cRef;
}

ISignaturePoints* CSignatureUtilsLib::NewPointList() {
  ISignaturePoints* pPoints = nullptr;
  ThrowIfFailed(CoCreateInstance(CLSID_SignaturePoints, nullptr, CLSCTX_INPROC_SERVER, IID_ISignaturePoints,
                                 reinterpret_cast<void**>(&pPoints)));
  if (pPoints == nullptr) throw CVTError(E_UNEXPECTED);
  return pPoints;
}

// The list may be a caller's: its reference is taken here, outside the lambda, where the mark holds.
VTPAD_CALLS_CALLERS_INTERFACES HRESULT CSignatureUtilsLib::get_SignaturePoints(ISignaturePoints** pVal) {
  if (pVal == nullptr) return E_POINTER;
  if (m_pSignaturePoints == nullptr) {
    const HRESULT hr = ComCall([&] {
      m_pSignaturePoints = NewPointList();
      return S_OK;
    });
    if (FAILED(hr)) return hr;
  }
  m_pSignaturePoints->AddRef();
  *pVal = m_pSignaturePoints;
  return S_OK;
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CSignatureUtilsLib::put_SignaturePoints(ISignaturePoints* newVal) {
  if (newVal != nullptr) newVal->AddRef();
  // The points read from the list that goes are of no use any more.
  DropForeignPoints();
  if (m_pSignaturePoints != nullptr) m_pSignaturePoints->Release();
  m_pSignaturePoints = newVal;
  return S_OK;
}

namespace {

// Asked through COM, not through C++ type information: a list built in C, or in C++ without
// type information, has none to look at.
VTPAD_CALLS_CALLERS_INTERFACES bool IsInProcessList(ISignaturePoints* pPoints) {
  void* pOwn = nullptr;
  if (FAILED(pPoints->QueryInterface(IID_ISignaturePointsInProcess, &pOwn)) || pOwn == nullptr) return false;
  static_cast<IUnknown*>(pOwn)->Release();
  return true;
}

// Points are taken one by one: the list's Count is its own word, so room grows with the points
// it really gives, never with the number it claims.
constexpr std::size_t kFirstForeignRoom = 4096;

// A list of another implementation answers for itself: only S_OK means it did what was asked.
// Any other answer, also one without the severity bit (this library's own codes have none),
// ends the call with that answer.
void ThrowUnlessDone(HRESULT hr) {
  if (hr != S_OK) throw CVTError(hr);
}

}  // namespace

VTPAD_CALLS_CALLERS_INTERFACES bool CSignatureUtilsLib::LendPoints() {
  if (m_pSignaturePoints == nullptr) return false;
  LONG nCount = 0;
  ThrowUnlessDone(m_pSignaturePoints->get_Count(&nCount));
  if (nCount <= 0) return false;
  // No list holds more: one that claims to is refused before anything is made for its points.
  if (nCount > CSignaturePoints::kMaxPoints) throw CVTError(E_INVALIDARG, L"m_pSignaturePoints");
  // What an earlier call read from a list goes before this one reads: a list read twice never
  // holds two copies, and a failed read leaves none.
  DropForeignPoints();
  if (IsInProcessList(m_pSignaturePoints)) {
    ULONG_PTR dwData = 0;
    ThrowUnlessDone(m_pSignaturePoints->GetData(&dwData));
    m_data.BorrowPoints(reinterpret_cast<const SignaturePoint*>(dwData), static_cast<DWORD>(nCount));
    return true;
  }
  // Another implementation's GetData need not be an address in this process: read the points.
  std::vector<SignaturePoint> points;
  points.reserve(std::min(static_cast<std::size_t>(nCount), kFirstForeignRoom));
  for (LONG i = 0; i < nCount; ++i) {
    SignaturePoint point{};
    LONG nT = 0;
    ThrowUnlessDone(m_pSignaturePoints->GetSignaturePoint(&point.x, &point.y, &point.p, &nT, i));
    point.t = nT;
    points.push_back(point);
  }
  m_foreignPoints = std::move(points);
  m_data.BorrowPoints(m_foreignPoints.data(), static_cast<DWORD>(m_foreignPoints.size()));
  return true;
}

void CSignatureUtilsLib::DropForeignPoints() noexcept {
  if (m_foreignPoints.empty()) return;
  m_data.BorrowPoints(nullptr, 0);
  std::vector<SignaturePoint>().swap(m_foreignPoints);
}

VTPAD_CALLS_CALLERS_INTERFACES void CSignatureUtilsLib::RefillPointList() {
  m_pSignaturePoints->Clear();
  for (const SignaturePoint& point : m_data.Points()) m_pSignaturePoints->Add(point.x, point.y, point.p, point.t);
}
