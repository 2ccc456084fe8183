// A page thread, the simulated pad driver with one pad, and helpers that act as the page's
// script: create a control, send, set a handler, connect a sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "test_page.hpp"
#include "vtpad_activex_server.hpp"
#include "vtpadsim_control.h"
#include "test_folders.hpp"

namespace activex_test {

namespace vt = websocket::applications::vtpadserver;

// Holds one reference and lets it go on the page's thread.
template <class T>
class page_ref {
 public:
  page_ref(test_page& page, T* p) : page_(&page), p_(p) {}
  page_ref(const page_ref&) = delete;
  page_ref& operator=(const page_ref&) = delete;
  ~page_ref() { reset(); }
  void reset() {
    if (p_ == nullptr) return;
    T* p = std::exchange(p_, nullptr);
    page_->run([p] { p->Release(); });
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }

 private:
  test_page* page_;
  T* p_;
};

class ActiveXFixture : public ::testing::Test {
 protected:
  // Whatever the core looks up by class identifier is looked up in a registry of the tests' own.
  static void SetUpTestSuite() {
    registry_folder_ = test_support::fresh_folder("activex-control");
    ASSERT_FALSE(registry_folder_.empty());
    ::setenv("VTPAD_REGISTRY_DIR", registry_folder_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    std::filesystem::remove_all(registry_folder_);
  }

  void SetUp() override {
    vtpadsim_reset();
    vtpadsim_configure_json(R"({"pads":[{"type":11,"port":"HID","display_width":640,"display_height":480}]})");
    vtpadsim_clear_call_log();
  }

  vt::CVTPadActiveXServer* create() {
    return page.run([] {
      auto* control = new vt::CVTPadActiveXServer();
      control->AddRef();
      return control;
    });
  }
  page_ref<vt::CVTPadActiveXServer> make_control() { return {page, create()}; }
  page_ref<script_receiver> make_receiver(script_receiver::kind kind) { return {page, new script_receiver(kind)}; }

  void send(vt::CVTPadActiveXServer* control, const std::string& text) {
    page.run([&] {
      bstr message(text);
      EXPECT_EQ(control->send(message.b), S_OK);
    });
  }
  void set_handler(vt::CVTPadActiveXServer* control, IDispatch* handler) {
    page.run([&] { EXPECT_EQ(control->put_onmessage(handler), S_OK); });
  }
  DWORD advise(vt::CVTPadActiveXServer* control, IUnknown* sink) {
    return page.run([&] {
      IConnectionPoint* point = nullptr;
      EXPECT_EQ(control->FindConnectionPoint(DIID__IVTPadActiveXServerEvents, &point), S_OK);
      DWORD cookie = 0;
      EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
      point->Release();
      return cookie;
    });
  }
  // A text written by the session, as the session writes it.
  static void write(vt::CVTPadActiveXServer* control, const std::string& text) {
    vt::dataframe frame;
    frame.payload.assign(text.begin(), text.end());
    boost::system::error_code error(1, boost::system::generic_category());
    control->to_client(frame, error);
    EXPECT_FALSE(error);
  }

  test_page page;
  static inline std::filesystem::path registry_folder_;
};

}  // namespace activex_test
