// The event object every delivery passes to the page: one per control, whose property `data`
// holds the text of the last delivery. It is counted apart from the control, so a page that
// keeps it after the control has gone still holds a live object, and the library stays loaded.
#pragma once

#include <atomic>
#include <string>

#include "disp_dyn_impl.hpp"

namespace websocket::applications::vtpadserver {

class CMessageEvent final : public IDispDynImpl<CMessageEvent> {
 public:
  static const disp_dyn_entry<CMessageEvent> dispatch_table[];

  // A new object holding one reference.
  static CMessageEvent* Create();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Takes the text up to its first NUL character; throws std::bad_alloc.
  void set_data(const std::u16string& text);
  // A new BSTR with the text, null before the first delivery.
  HRESULT get_data(BSTR* result) const;

 private:
  // A page may keep the object after its control has gone: it holds the library loaded.
  CMessageEvent();
  ~CMessageEvent();

  static HRESULT invoke_get_data(CMessageEvent* object, VARIANT* result);

  std::atomic<ULONG> references_{1};
  std::u16string data_;
  bool delivered_ = false;
};

}  // namespace websocket::applications::vtpadserver
