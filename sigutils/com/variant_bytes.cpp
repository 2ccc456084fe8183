/*
 * Copies bytes between a CByteBuffer and a VARIANT that holds a SAFEARRAY of bytes. VariantToBytes
 * takes the array directly, by reference, or inside a referenced VARIANT, and reads dimension 1
 * only. BytesToVariant always builds a new zero-based vector, which the caller then owns.
 */
#include "com/variant_bytes.h"

#include <cstring>

namespace {

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

SAFEARRAY* ByteArrayOf(const VARIANT& va) {
  if (va.vt == kByteArray) return va.parray;
  if (va.vt == (VT_BYREF | kByteArray)) return va.pparray != nullptr ? *va.pparray : nullptr;
  if (va.vt == (VT_BYREF | VT_VARIANT) && va.pvarVal != nullptr && va.pvarVal->vt == kByteArray)
    return va.pvarVal->parray;
  return nullptr;
}

}  // namespace

HRESULT VariantToBytes(const VARIANT& vaBytes, CByteBuffer* pBytes) {
  SAFEARRAY* psa = ByteArrayOf(vaBytes);
  if (psa == nullptr) return E_INVALIDARG;
  LONG nLower = 0, nUpper = 0;
  if (FAILED(SafeArrayGetLBound(psa, 1, &nLower)) || FAILED(SafeArrayGetUBound(psa, 1, &nUpper)))
    return E_INVALIDARG;
  // Counted in 64 bits so that wide bounds cannot overflow. An empty array, whose upper bound is
  // one below its lower, gives 0 and is refused.
  const int64_t nCount = static_cast<int64_t>(nUpper) - nLower + 1;
  void* pData = nullptr;
  if (FAILED(SafeArrayAccessData(psa, &pData))) return E_INVALIDARG;
  HRESULT hr = S_OK;
  if (nCount <= 0 || nCount > UINT32_MAX || !pBytes->Allocate(static_cast<DWORD>(nCount)))
    hr = E_OUTOFMEMORY;
  else
    std::memcpy(pBytes->GetData(), pData, static_cast<std::size_t>(nCount));
  // The lock taken by SafeArrayAccessData is given back whether the copy succeeded or not.
  SafeArrayUnaccessData(psa);
  return hr;
}

HRESULT BytesToVariant(VARIANT* pvaBytes, const CByteBuffer& bytes) {
  VariantInit(pvaBytes);
  // An empty buffer is an error. The output stays VT_EMPTY from VariantInit.
  if (bytes.IsEmpty() || bytes.GetSize() == 0) return E_OUTOFMEMORY;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, bytes.GetSize());
  if (psa == nullptr) return E_OUTOFMEMORY;
  void* pData = nullptr;
  if (FAILED(SafeArrayAccessData(psa, &pData))) {
    SafeArrayDestroy(psa);
    return E_OUTOFMEMORY;
  }
  std::memcpy(pData, bytes.GetData(), bytes.GetSize());
  SafeArrayUnaccessData(psa);
  // The type is set only after the copy, so every failure path leaves the VARIANT empty.
  pvaBytes->vt = kByteArray;
  pvaBytes->parray = psa;
  return S_OK;
}
