// Delivery to the page: the session's writes are queued from any thread, and a thread timer of
// the page's thread hands them to the page, with no lock held while the page runs.
#include <new>
#include <sstream>

#include "callers_interfaces.h"

#include "message_event.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"
#include "vtpad_activex_server.hpp"
#include "win_last_error.h"

namespace websocket::applications::vtpadserver {

namespace {

// LOCALE_USER_DEFAULT
constexpr LCID user_default_locale = 0x400;

// Lowercase hex with a 0x prefix; e.g. E_FAIL cast to uint32_t prints 0x80004005.
tstring hex(long long value) {
  std::wostringstream out;
  out << L"0x" << std::hex << value;
  return out.str();
}

// Releases the reference it was given when it goes.
struct dispatch_reference {
  IDispatch* p;
  VTPAD_CALLS_CALLERS_INTERFACES ~dispatch_reference() {
    if (p != nullptr) p->Release();
  }
};

}  // namespace

// Runs on the session's thread. The payload is decoded from UTF-8 and queued under the mutex, and
// the page only sees it on a later timer tick. The error is always cleared, so a message dropped
// for lack of memory is not reported to the session.
void CVTPadActiveXServer::to_client(const dataframe& frame, boost::system::error_code& error) {
  try {
    tstring text = utilities::from_utf8(std::string_view(reinterpret_cast<const char*>(frame.payload.data()),
                                                         frame.payload.size()));
    std::lock_guard lock(pad_to_js_mutex_);
    pad_to_js_queue_.push_back(std::move(text));
  } catch (const std::bad_alloc&) {
    utilities::trace(L"to_client(), out of memory: message dropped");
  }
  error = boost::system::error_code(0, boost::system::system_category());
}

void CVTPadActiveXServer::set_pad_to_js_timer() {
  // Cleared first, so that a failure's trace shows the error code SetTimer itself set.
  SetLastError(0);
  // A thread timer with no window. The callback finds the control only by the id returned here.
  pad_to_js_timer_ = SetTimer(nullptr, 0, PAD_TO_JS_TIMER_TIME, &CVTPadActiveXServer::pad_to_js_timer_callback);
  if (pad_to_js_timer_ == 0)
    utilities::trace(L"set_pad_to_js_timer(), SetTimer() failed, dwLastError:", GetLastError());
}

void CVTPadActiveXServer::kill_pad_to_js_timer() {
  // On failure the id stays set, and it is traced along with the error.
  if (KillTimer(nullptr, pad_to_js_timer_)) {
    pad_to_js_timer_ = 0;
    return;
  }
  utilities::trace(L"kill_pad_to_js_timer(), KillTimer() failed, pad_to_js_timer_:", pad_to_js_timer_.load(),
                   L", dwLastError:", GetLastError());
}

// The timer hands over no object pointer, so the control is looked up under the lock among
// active_controls_ by its timer id.
void CVTPadActiveXServer::pad_to_js_timer_callback(HWND hwnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime) {
  CVTPadActiveXServer* found = nullptr;
  {
    std::lock_guard lock(active_controls_mutex_);
    for (CVTPadActiveXServer* control : active_controls_) {
      if (control == nullptr || control->pad_to_js_timer_ != idEvent) continue;
      // The reference keeps the control through the tick, also when the page lets it go
      // meanwhile; a control already being destroyed is skipped.
      if (control->try_add_ref()) found = control;
      // The search ends at the first control with the id, whether or not it could be referenced.
      break;
    }
  }
  if (found == nullptr) return;
  found->TimerProc(hwnd, uMsg, idEvent, dwTime);
  found->Release();
}

void CVTPadActiveXServer::TimerProc(HWND, UINT, UINT_PTR idEvent, DWORD) {
  if (idEvent == pad_to_js_timer_) {
    DispatchOnMessage();
    return;
  }
  utilities::trace(L"TimerProc(), idEvent:", idEvent, L", pad_to_js_timer_:", pad_to_js_timer_.load());
}

// Drains the whole queue on each tick. Each text is taken under the lock and fired with no lock
// held, so a handler may queue or send more.
void CVTPadActiveXServer::DispatchOnMessage() {
  for (;;) {
    tstring text;
    {
      std::lock_guard lock(pad_to_js_mutex_);
      if (pad_to_js_queue_.empty()) return;
      text = std::move(pad_to_js_queue_.front());
      pad_to_js_queue_.pop_front();
    }
    const HRESULT hr = Fire_onmessage(text);
    if (FAILED(hr))
      utilities::trace_formed_by([hr] { return L"DispatchOnMessage() failed, hr:" + hex(static_cast<uint32_t>(hr)); });
  }
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CVTPadActiveXServer::Fire_onmessage(const tstring& text) {
  std::u16string units;
  try {
    units = utilities::to_utf16(text);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A handler set through onmessage takes every message; connection-point sinks are called only
  // when no handler is set.
  if (onmessage_handler_ != nullptr) {
    // Held for the call: the handler may replace itself.
    dispatch_reference handler{onmessage_handler_};
    handler.p->AddRef();
    char16_t name[] = u"onmessage";
    LPOLESTR names[] = {name};
    DISPID dispid = 0;
    // A plain script function has no such member and is itself called, as its default member.
    if (FAILED(handler.p->GetIDsOfNames(IID_NULL, names, 1, user_default_locale, &dispid))) dispid = 0;
    return invoke_onmessage(handler.p, dispid, units);
  }
  // Slots are counted once, and each sink is fetched with its own reference. An empty slot yields
  // null, which invoke_onmessage answers with E_FAIL, and the result returned is the last slot's.
  const std::size_t slots = connection_point_.slot_count();
  HRESULT hr = E_FAIL;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    dispatch_reference sink{connection_point_.sink_at(slot)};
    hr = invoke_onmessage(sink.p, DISPID_VTPAD_ONMESSAGE_EVENT, units);
  }
  return hr;
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CVTPadActiveXServer::invoke_onmessage(IDispatch* receiver, DISPID dispid, const std::u16string& text) {
  if (receiver == nullptr) return E_FAIL;
  try {
    // One event object is reused for every call, with its data reset to this message each time.
    message_event_->set_data(text);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_DISPATCH;
  argument.pdispVal = message_event_;
  DISPPARAMS params{&argument, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr =
      receiver->Invoke(dispid, IID_NULL, user_default_locale, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  VariantClear(&result);
  return hr;
}

VTPAD_CALLS_CALLERS_INTERFACES HRESULT CVTPadActiveXServer::put_onmessage(IDispatch* handler) {
  // Setting the same handler again keeps its single reference; otherwise the new one is referenced
  // before the old is released.
  if (handler == onmessage_handler_) return S_OK;
  if (handler != nullptr) handler->AddRef();
  IDispatch* old = onmessage_handler_;
  onmessage_handler_ = handler;
  if (old != nullptr) old->Release();
  return S_OK;
}

}  // namespace websocket::applications::vtpadserver
