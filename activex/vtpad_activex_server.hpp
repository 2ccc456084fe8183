// The in-process control: a page's `send` queues a request text for the control's worker,
// which hands it to the control's session; what the session writes is queued and delivered
// on the page's thread by a 10 ms thread timer, to the `onmessage` handler or the event sinks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "activex_app.hpp"
#include "connection_point.hpp"
#include "protocol/server_interface.hpp"
#include "protocol/tstring.hpp"
#include "session/session.hpp"
#include "vtpad_activex_interfaces.h"
#include "win_ocidl.h"
#include "win_timer.h"

namespace websocket::applications::vtpadserver {

class CMessageEvent;

// The period of the delivery timer in milliseconds.
constexpr UINT PAD_TO_JS_TIMER_TIME = 10;

class CVTPadActiveXServer final : public IVTPadActiveXServer,
                                  public ISupportErrorInfo,
                                  public IConnectionPointContainer,
                                  public IObjectSafety,
                                  public server_interface {
 public:
  // Does all set-up; a failing step undoes the earlier ones and throws.
  CVTPadActiveXServer();
  ~CVTPadActiveXServer() override;
  CVTPadActiveXServer(const CVTPadActiveXServer&) = delete;
  CVTPadActiveXServer& operator=(const CVTPadActiveXServer&) = delete;

  // IUnknown, shared by every interface of the control.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch, answered from the control's own table (no type library in this build).
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANTARG* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IVTPadActiveXServer
  HRESULT send(BSTR message) override;
  HRESULT put_onmessage(IDispatch* handler) override;

  // ISupportErrorInfo, IConnectionPointContainer, IObjectSafety
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
  HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) override;
  HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) override;

  // server_interface: queues the text for the page; never fails.
  void to_client(const dataframe& frame, boost::system::error_code& error) override;

  // The delivery timer and its steps.
  void set_pad_to_js_timer();
  void kill_pad_to_js_timer();
  static void pad_to_js_timer_callback(HWND hwnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
  void TimerProc(HWND hwnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
  void DispatchOnMessage();
  HRESULT Fire_onmessage(const tstring& text);
  HRESULT invoke_onmessage(IDispatch* receiver, DISPID dispid, const std::u16string& text);

  // The worker.
  static void js_to_pad_thread(CVTPadActiveXServer* s);

  UINT_PTR pad_to_js_timer() const { return pad_to_js_timer_.load(); }

  // Process-wide: the live controls in order of construction, searched by the timer callback,
  // and the lock that lets one request of the process run at a time. The list is never destroyed
  // (see vtpad_activex_server.cpp).
  static std::vector<CVTPadActiveXServer*>& active_controls_;
  static std::mutex active_controls_mutex_;
  static std::mutex js_to_pad_from_client_mutex_;

 private:
  // A reference taken only while the control is not being destroyed.
  bool try_add_ref();
  void run_batch(dataframe& frm);
  void add_to_active_controls();
  void remove_from_active_controls();
  static bool no_active_controls();

  std::atomic<ULONG> references_{0};

  IDispatch* onmessage_handler_ = nullptr;
  CMessageEvent* message_event_ = nullptr;
  session* session_ptr_ = nullptr;
  HINSTANCE module_handle_ = nullptr;
  CVTPadActiveXApp* app_ = nullptr;

  std::deque<tstring> pad_to_js_queue_;
  std::mutex pad_to_js_mutex_;
  std::atomic<UINT_PTR> pad_to_js_timer_{0};

  std::deque<tstring> js_to_pad_queue_;
  std::thread js_to_pad_thread_;
  std::mutex js_to_pad_mutex_;
  std::condition_variable js_to_pad_condition_;
  std::mutex js_to_pad_condition_mutex_;
  bool js_to_pad_data_ready_ = false;
  // The destructor's request that the worker end at its next wait.
  bool js_to_pad_stop_ = false;

  CProxy_IVTPadActiveXServerEvents connection_point_{this};
};

}  // namespace websocket::applications::vtpadserver
