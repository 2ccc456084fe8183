// The page-to-session path: `send` queues, the worker hands each text to the session.
#include <exception>
#include <new>
#include <string_view>

#include "page_text.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"
#include "vtpad_activex_server.hpp"

namespace websocket::applications::vtpadserver {

HRESULT CVTPadActiveXServer::send(BSTR message) {
  try {
    // The text ends at its first NUL; a null BSTR is the empty text. Lone surrogates go.
    const std::u16string_view units = message != nullptr ? std::u16string_view(message) : std::u16string_view();
    tstring text = from_page_text(units);
    std::lock_guard lock(js_to_pad_mutex_);
    js_to_pad_queue_.push_back(std::move(text));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  {
    // Waits while the worker runs a batch: the worker holds this mutex for the whole batch.
    std::lock_guard lock(js_to_pad_condition_mutex_);
    js_to_pad_data_ready_ = true;
  }
  js_to_pad_condition_.notify_one();
  return S_OK;
}

void CVTPadActiveXServer::js_to_pad_thread(CVTPadActiveXServer* s) {
  if (s == nullptr || s->session_ptr_ == nullptr) return;
  try {
    dataframe frm = dataframe::with_reserved_payload();  // final text frame, unmasked, its payload reserve kept for every text
    std::unique_lock lock(s->js_to_pad_condition_mutex_);
    for (;;) {
      while (!s->js_to_pad_data_ready_) {
        if (s->js_to_pad_stop_) {
          utilities::trace(L"js_to_pad_thread: end");
          return;
        }
        s->js_to_pad_condition_.wait(lock);
      }
      s->run_batch(frm);
      s->js_to_pad_data_ready_ = false;
    }
  } catch (const std::exception& e) {
    utilities::trace(L"js_to_pad_thread: EXCEPTION, what: ", e.what());
  }
}

// Texts that `send` adds while the batch runs are handled in it as well.
void CVTPadActiveXServer::run_batch(dataframe& frm) {
  for (;;) {
    tstring text;
    {
      std::lock_guard lock(js_to_pad_mutex_);
      if (js_to_pad_queue_.empty()) return;
      text = std::move(js_to_pad_queue_.front());
      js_to_pad_queue_.pop_front();
    }
    try {
      const std::string bytes = utilities::to_utf8(text);
      frm.payload.assign(bytes.begin(), bytes.end());
      std::lock_guard from_client_lock(js_to_pad_from_client_mutex_);
      try {
        session_ptr_->from_client(frm);
      } catch (const std::exception& e) {
        utilities::trace(L"js_to_pad_thread: EXCEPTION in s->session_ptr_->from_client(frm), what: ", e.what());
      } catch (...) {
        utilities::trace(L"js_to_pad_thread: EXCEPTION in s->session_ptr_->from_client(frm), what: unknown");
      }
    } catch (const std::exception& e) {
      utilities::trace(L"js_to_pad_thread: EXCEPTION, what: ", e.what());
    }
  }
}

}  // namespace websocket::applications::vtpadserver
