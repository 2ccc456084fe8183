// A page as Internet Explorer hosts the control: a thread with an event loop that runs the
// thread's timers, and script objects that receive messages (a plain function, an object with
// an `onmessage` member, an event sink). Everything the page does runs on its thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/tstring.hpp"
#include "vtpad_activex_interfaces.h"
#include "win_ocidl.h"

namespace activex_test {

class test_page {
 public:
  test_page();
  ~test_page();
  test_page(const test_page&) = delete;
  test_page& operator=(const test_page&) = delete;

  // Runs the function on the page's thread and returns its result.
  template <class F>
  auto run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }
  void post(std::function<void()> task);
  std::thread::id thread_id() const { return thread_.get_id(); }

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
};

// The texts a receiver got, read from the event object's `data` as a script reads it.
class recorder {
 public:
  void add(std::string text);
  // Waits (bounded) until at least n texts arrived.
  bool wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::vector<std::string> texts() const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> texts_;
};

// `data` of an event object through IDispatch, as UTF-8.
std::string read_data(IDispatch* event);

// A script object the control calls. kind: a plain function (no named members, called as its
// default member), an object with a member "OnMessage", or an event sink of the control's
// source interface.
class script_receiver final : public IDispatch {
 public:
  enum class kind { function, handler_object, sink };
  static constexpr DISPID handler_member = 7;

  explicit script_receiver(kind k) : kind_(k) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANTARG* result, EXCEPINFO*,
                 UINT*) override;

  recorder received;
  std::vector<DISPID> dispids;               // page thread only
  std::vector<std::thread::id> threads;      // page thread only
  HRESULT answer = S_OK;                     // what each call returns
  std::function<void(IDispatch* event)> also;  // run in each call, after recording
  IDispatch* kept_event = nullptr;           // the first event object, kept with a reference
  ULONG references() const { return references_; }

 private:
  ~script_receiver();
  kind kind_;
  std::atomic<ULONG> references_{1};
};

// A BSTR of a UTF-8 or UTF-16 text, freed when it goes.
struct bstr {
  BSTR b = nullptr;
  explicit bstr(const std::u16string& text);
  explicit bstr(const std::string& utf8);
  ~bstr();
  bstr(const bstr&) = delete;
  bstr& operator=(const bstr&) = delete;
};

// One JSON value of a message, "" when it is missing.
std::string field(const std::string& json, const std::string& key);

std::string request(const std::string& cmd, const std::string& params = "");

}  // namespace activex_test
