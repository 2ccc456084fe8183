// One-dimensional arrays of plain numbers: the only kind the system passes.
#include <cstdlib>
#include <new>

#include "win_oleauto.h"

namespace {

// Bytes per element of the supported number types; 0 marks any other type, which SafeArrayCreate
// refuses.
ULONG element_size(VARTYPE vt) {
  switch (vt) {
    case VT_UI1:
    case VT_I1:
      return 1;
    case VT_I2:
    case VT_UI2:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
      return 4;
    case VT_R8:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  const ULONG size = element_size(vt);
  // Only one dimension is accepted.
  if (dims != 1 || bounds == nullptr || size == 0) return nullptr;
  // 1000 VT_R8 elements need 8000 bytes; the product is worked in 64 bits, so a huge count is
  // caught by the limit check and cannot wrap around.
  const uint64_t bytes = static_cast<uint64_t>(bounds[0].cElements) * size;
  if (bytes > 0x7FFFFFFFu) return nullptr;
  auto* array = new (std::nothrow) SAFEARRAY{};
  if (array == nullptr) return nullptr;
  array->cDims = 1;
  array->cbElements = size;
  array->rgsabound[0] = bounds[0];
  // An empty array still gets a one-byte block, so a created array never has a null pvData.
  array->pvData = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (array->pvData == nullptr) {
    delete array;
    return nullptr;
  }
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) {
  // SAFEARRAYBOUND lists the count before the lower bound.
  SAFEARRAYBOUND bound{elements, lower_bound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // Refused while any SafeArrayAccessData call has not yet been matched by SafeArrayUnaccessData.
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  std::free(array->pvData);
  delete array;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim != 1 || array->cDims != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim != 1 || array->cDims != 1) return DISP_E_BADINDEX;
  // Worked in 64 bits: lower bound 1 with 3 elements gives 3, and 0 with 0 elements gives -1; a
  // result past INT32_MAX is refused.
  const int64_t upper = static_cast<int64_t>(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1;
  if (upper > INT32_MAX) return DISP_E_BADINDEX;
  *bound = static_cast<LONG>(upper);
  return S_OK;
}
