#include "vtpad_activex_server.hpp"

#include <algorithm>
#include <exception>

#include "callers_interfaces.h"

#include "device/device_facade.hpp"
#include "message_event.hpp"
#include "protocol/trace.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// The list of live controls outlasts the static objects of the library and of the host: a host
// that calls exit() while its page's thread still runs the delivery timers has them walk this list
// until the process is gone. It holds no memory while no control lives, so that a library
// unloaded after its last control leaves nothing behind.
union lasting_control_list {
  constexpr lasting_control_list() : controls() {}
  ~lasting_control_list() {}  // the list stays as it is
  std::vector<CVTPadActiveXServer*> controls;
};
lasting_control_list lasting_controls;

}  // namespace

std::vector<CVTPadActiveXServer*>& CVTPadActiveXServer::active_controls_ = lasting_controls.controls;
std::mutex CVTPadActiveXServer::active_controls_mutex_;
std::mutex CVTPadActiveXServer::js_to_pad_from_client_mutex_;

CVTPadActiveXServer::CVTPadActiveXServer() : message_event_(CMessageEvent::Create()) {
  app_ = &theApp;
  module_handle_ = app_->instance_handle();
  try {
    add_to_active_controls();
    session_ptr_ = new session(this, &module_handle_, &app_->session_with_opened_device_);
    js_to_pad_thread_ = std::thread(&CVTPadActiveXServer::js_to_pad_thread, this);
  } catch (...) {
    delete session_ptr_;
    remove_from_active_controls();
    message_event_->Release();
    throw;
  }
  set_pad_to_js_timer();
  _AtlModule.Lock();
  utilities::trace(L"CVTPadActiveXServer created");
}

VTPAD_CALLS_CALLERS_INTERFACES CVTPadActiveXServer::~CVTPadActiveXServer() {
  if (pad_to_js_timer_ != 0) kill_pad_to_js_timer();
  {
    std::lock_guard lock(js_to_pad_condition_mutex_);
    js_to_pad_stop_ = true;
  }
  js_to_pad_condition_.notify_all();
  if (js_to_pad_thread_.joinable()) js_to_pad_thread_.join();
  {
    // Closing the pad drives the pad library like a request does; other controls' requests
    // must not run meanwhile, and must see the process-wide slot change only between requests.
    std::lock_guard lock(js_to_pad_from_client_mutex_);
    delete session_ptr_;
    remove_from_active_controls();
    // The last control takes the Wacom support with it, which a search may have left without a
    // pad: nothing can use it any more, and its threads must end before the library can go.
    if (no_active_controls()) release_wacom_support();
  }
  session_ptr_ = nullptr;
  module_handle_ = nullptr;
  pad_to_js_queue_.clear();
  if (onmessage_handler_ != nullptr) onmessage_handler_->Release();
  message_event_->Release();
  _AtlModule.Unlock();
  utilities::trace(L"CVTPadActiveXServer destroyed");
}

void CVTPadActiveXServer::add_to_active_controls() {
  std::lock_guard lock(active_controls_mutex_);
  active_controls_.push_back(this);
}

bool CVTPadActiveXServer::no_active_controls() {
  std::lock_guard lock(active_controls_mutex_);
  return active_controls_.empty();
}

void CVTPadActiveXServer::remove_from_active_controls() {
  std::lock_guard lock(active_controls_mutex_);
  active_controls_.erase(std::remove(active_controls_.begin(), active_controls_.end(), this), active_controls_.end());
  if (active_controls_.empty()) std::vector<CVTPadActiveXServer*>().swap(active_controls_);
}

HRESULT CVTPadActiveXServer::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IVTPadActiveXServer || riid == IID_IDispatch)
    *ppv = static_cast<IVTPadActiveXServer*>(this);
  else if (riid == IID_ISupportErrorInfo)
    *ppv = static_cast<ISupportErrorInfo*>(this);
  else if (riid == IID_IConnectionPointContainer)
    *ppv = static_cast<IConnectionPointContainer*>(this);
  else if (riid == IID_IObjectSafety)
    *ppv = static_cast<IObjectSafety*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CVTPadActiveXServer::AddRef() { return references_.fetch_add(1) + 1; }

ULONG CVTPadActiveXServer::Release() {
  const ULONG left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

bool CVTPadActiveXServer::try_add_ref() {
  ULONG count = references_.load();
  while (count != 0)
    if (references_.compare_exchange_weak(count, count + 1)) return true;
  return false;
}

}  // namespace websocket::applications::vtpadserver
