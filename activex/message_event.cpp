/*
 * Implements the event object. Its count starts at one for the creator, each live object holds a
 * library lock, and its single dispatch entry reads data through the table-driven IDispatch.
 */
#include "message_event.hpp"

#include <new>

#include "activex_app.hpp"

namespace websocket::applications::vtpadserver {

// Dispid -1 makes data member 1, its position in the table.
const disp_dyn_entry<CMessageEvent> CMessageEvent::dispatch_table[] = {
    {u"data", -1, DISPATCH_PROPERTYGET, VT_BSTR, 0, &CMessageEvent::invoke_get_data},
    {nullptr, 0, 0, VT_EMPTY, 0, nullptr},
};

CMessageEvent* CMessageEvent::Create() { return new CMessageEvent(); }

CMessageEvent::CMessageEvent() { _AtlModule.Lock(); }

CMessageEvent::~CMessageEvent() { _AtlModule.Unlock(); }

HRESULT CMessageEvent::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMessageEvent::AddRef() { return references_.fetch_add(1) + 1; }

ULONG CMessageEvent::Release() {
  const ULONG left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

void CMessageEvent::set_data(const std::u16string& text) {
  // Copying from c_str stops at the first NUL; e.g. u"ab\0c" stores "ab".
  data_.assign(text.c_str());
  delivered_ = true;
}

HRESULT CMessageEvent::get_data(BSTR* result) const {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  // Before any delivery the result is a null BSTR with S_OK.
  if (!delivered_) return S_OK;
  *result = SysAllocStringLen(data_.data(), static_cast<UINT>(data_.size()));
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMessageEvent::invoke_get_data(CMessageEvent* object, VARIANT* result) {
  BSTR text = nullptr;
  const HRESULT hr = object->get_data(&text);
  if (FAILED(hr)) return hr;
  // Clears what the caller's VARIANT held before the new string, now owned by it, is stored.
  VariantClear(result);
  result->vt = VT_BSTR;
  result->bstrVal = text;
  return S_OK;
}

}  // namespace websocket::applications::vtpadserver
