/*
 * Runs a test page on a thread of its own and gives tests script objects for the control to call.
 * The thread takes posted tasks in batches, runs them without the lock, then dispatches its thread
 * timers. It then sleeps until a task is posted or at most 50 ms pass. script_receiver counts its
 * own references, records each call's event text, dispid and thread, and keeps the first event
 * object alive. recorder lets another thread wait for a number of texts. The bstr, field and
 * request helpers build and read the messages.
 */
#include "test_page.hpp"

#include <sstream>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

#include "utilities/utf.hpp"
#include "win_timer.h"

namespace activex_test {

// thread_ is the last member in the header, so the thread starts only after mutex_, posted_,
// tasks_ and stop_ exist.
test_page::test_page() : thread_([this] { loop(); }) {}

test_page::~test_page() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the loop's wait predicate sees it; tasks still queued when the loop
    // sees stop_ are dropped without running.
    stop_ = true;
  }
  posted_.notify_all();
  thread_.join();
}

void test_page::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

void test_page::loop() {
  for (;;) {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      // Taking the whole queue lets the tasks run without the lock, so a task may post more; those
      // run in the next turn.
      ready.swap(tasks_);
    }
    for (auto& task : ready) task();
    // Timers belong to the thread that set them, so only this loop can run the ones the page's
    // controls set.
    DispatchThreadTimers();
    // No timer makes the wait INFINITE, which becomes 50; a timer due in 12 ms gives 12.
    const DWORD wait = std::min<DWORD>(GetThreadTimerWait(), 50);
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return stop_ || !tasks_.empty(); });
  }
  // Timers the page's controls left behind are of no use without the loop.
  DispatchThreadTimers();
}

void recorder::add(std::string text) {
  {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
  }
  added_.notify_all();
}

// Returns true at once if n texts are already there, false if limit passes first.
bool recorder::wait_for(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return added_.wait_for(lock, limit, [&] { return texts_.size() >= n; });
}

// Returns a copy, so callers can index it after the lock is gone.
std::vector<std::string> recorder::texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

std::size_t recorder::size() const {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

// Looks up "data" by name, then reads it as a property; failures give marker texts, and a value
// that is no non-null BSTR gives "".
std::string read_data(IDispatch* event) {
  char16_t name[] = u"data";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  if (FAILED(event->GetIDsOfNames(IID_NULL, names, 1, 0x400, &id))) return "<no data member>";
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  if (FAILED(event->Invoke(id, IID_NULL, 0x400, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)))
    return "<get failed>";
  std::string text;
  if (value.vt == VT_BSTR && value.bstrVal != nullptr)
    text = utilities::to_utf8(utilities::from_utf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal))));
  VariantClear(&value);
  return text;
}

HRESULT script_receiver::QueryInterface(REFIID riid, void** ppv) {
  // Only a sink also answers the control's event interface; each success adds a reference for the
  // caller.
  if (riid == IID_IUnknown || riid == IID_IDispatch ||
      (kind_ == kind::sink && riid == DIID__IVTPadActiveXServerEvents)) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 1, so the creator owns the first reference; the destructor is private, so
// only this delete ends the object.
ULONG script_receiver::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

script_receiver::~script_receiver() {
  if (kept_event != nullptr) kept_event->Release();
}

// The match is exact, so only the lowercase "onmessage" of a handler_object resolves; any other
// lookup fails with every id set to DISPID_UNKNOWN.
HRESULT script_receiver::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (kind_ == kind::handler_object && count == 1 && std::u16string_view(names[0]) == u"onmessage") {
    ids[0] = handler_member;
    return S_OK;
  }
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT script_receiver::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANTARG*, EXCEPINFO*, UINT*) {
  // Any dispid is accepted, but a call without exactly one dispatch argument is refused before
  // anything is recorded.
  if (params == nullptr || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_BADPARAMCOUNT;
  IDispatch* event = params->rgvarg[0].pdispVal;
  dispids.push_back(id);
  threads.push_back(std::this_thread::get_id());
  if (kept_event == nullptr) {
    kept_event = event;
    event->AddRef();
  }
  // Adding wakes waiters, so a waiter may resume before also has run.
  received.add(read_data(event));
  if (also) also(event);
  return answer;
}

// The explicit length keeps embedded nulls.
bstr::bstr(const std::u16string& text) : b(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
bstr::bstr(const std::string& utf8) : bstr(utilities::to_utf16(utilities::from_utf8(utf8))) {}
bstr::~bstr() { SysFreeString(b); }

std::string field(const std::string& json, const std::string& key) {
  try {
    std::wistringstream in(utilities::from_utf8(json));
    tptree tree;
    boost::property_tree::read_json(in, tree);
    // A missing key gives the default "", and a parse error is caught below and also gives "".
    return utilities::to_utf8(tree.get<std::wstring>(utilities::from_utf8(key), L""));
  } catch (const std::exception&) {
    return "";
  }
}

std::string request(const std::string& cmd, const std::string& params) {
  // params goes in raw after the command, so it must begin with a comma: request("X",
  // R"(,"P":"1")") gives {"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"X","P":"1"}.
  return "{\"TOKEN_TYPE\":\"TOKEN_TYPE_REQUEST\",\"TOKEN_CMD\":\"" + cmd + "\"" + params + "}";
}

}  // namespace activex_test
