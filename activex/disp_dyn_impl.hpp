// A small IDispatch engine over a static table of the implementing class, for objects that
// have no type library. Every entry of this build takes no arguments (the event object's
// getter), so the argument conversion of a general engine is left out: an entry is called
// only with exactly its parameter count, which is 0.
#pragma once

#include "dispatch_name.hpp"
#include "win_oleauto.h"

namespace websocket::applications::vtpadserver {

template <class T>
struct disp_dyn_entry {
  const char16_t* name;
  DISPID dispid;  // -1: the entry's 1-based position in the table
  WORD flags;     // the invoke kind, DISPATCH_PROPERTYGET for a getter
  VARTYPE return_type;
  UINT param_count;
  HRESULT (*function)(T* object, VARIANT* result);  // null ends the table
};

template <class T>
class IDispDynImpl : public IDispatch {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count > 0 && (names == nullptr || ids == nullptr)) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (int k = 0; T::dispatch_table[k].function != nullptr; ++k) {
        if (names[i] != nullptr && same_dispatch_name(names[i], T::dispatch_table[k].name)) {
          ids[i] = dispid_of(k);
          break;
        }
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;  // the other names are still looked up
    }
    return hr;
  }

  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANTARG* result, EXCEPINFO*,
                 UINT*) override {
    const UINT args = params != nullptr ? params->cArgs : 0;
    const UINT named = params != nullptr ? params->cNamedArgs : 0;
    if (named > 0 && (flags & DISPATCH_PROPERTYPUT) == 0) return DISP_E_NONAMEDARGS;
    int found = -1;
    for (int k = 0; T::dispatch_table[k].function != nullptr; ++k) {
      if (dispid_of(k) == member) {
        found = k;
        break;
      }
    }
    if (found < 0) return DISP_E_MEMBERNOTFOUND;
    if ((flags & DISPATCH_PROPERTYPUT) != 0 && T::dispatch_table[found + 1].function != nullptr &&
        T::dispatch_table[found + 1].dispid == DISPID_PROPERTYPUT)
      ++found;
    const disp_dyn_entry<T>& entry = T::dispatch_table[found];
    if (args != entry.param_count) return DISP_E_BADPARAMCOUNT;
    VARIANT local;
    VariantInit(&local);
    VARIANT* out = result != nullptr ? result : &local;
    const HRESULT hr = entry.function(static_cast<T*>(this), out);
    VariantClear(&local);
    return hr;
  }

 protected:
  ~IDispDynImpl() = default;

 private:
  static DISPID dispid_of(int index) {
    const DISPID d = T::dispatch_table[index].dispid;
    return d == -1 ? static_cast<DISPID>(index + 1) : d;
  }
};

}  // namespace websocket::applications::vtpadserver
