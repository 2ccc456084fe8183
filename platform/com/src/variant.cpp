/*
 * Clearing frees what the variant owns, chosen by its type, then resets it to VT_EMPTY.
 */
#include <cstring>

#include "callers_interfaces.h"

#include "win_oleauto.h"

void VariantInit(VARIANT* variant) {
  if (variant == nullptr) return;
  std::memset(variant, 0, sizeof *variant);
  variant->vt = VT_EMPTY;
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT VariantClear(VARIANT* variant) {
  if (variant == nullptr) return E_INVALIDARG;
  // By-reference values point at storage the variant does not own, so nothing is freed; a locked
  // array makes clearing fail and leaves the variant as it was.
  if ((variant->vt & VT_BYREF) == 0) {
    if (variant->vt & VT_ARRAY) {
      if (HRESULT hr = SafeArrayDestroy(variant->parray); FAILED(hr)) return hr;
    } else if (variant->vt == VT_BSTR) {
      SysFreeString(variant->bstrVal);
    } else if ((variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) && variant->punkVal != nullptr) {
      variant->punkVal->Release();
    }
  }
  VariantInit(variant);
  return S_OK;
}
