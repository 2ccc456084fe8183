// A Wacom support that stands in for the tablet: it answers as its record says and records what
// is asked of it. The record outlives the support object, which Wacom mode deletes when it ends.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"

namespace pads_test {

namespace vt = websocket::applications::vtpadserver;

struct wacom_record {
  int tablets = 0;  // what a count finds
  bool connected = false;
  bool capturing = false;
  int32_t open_result = 0;
  int32_t close_result = 0;
  int32_t capture_result = 0;  // of start, stop, cancel and screen set-up
  std::vector<uint8_t> sign_data;
  std::vector<std::string> calls;
  bool destroyed = false;
  VTEventCallback callback = nullptr;
  void* context = nullptr;
};

class fake_wacom : public vt::wacom_support {
 public:
  explicit fake_wacom(wacom_record& record) : r_(record) {}
  ~fake_wacom() override { r_.destroyed = true; }

  int32_t device_count() override { return log("count"), r_.tablets; }
  pull take_pull() override { return {}; }
  int32_t open(int32_t index) override {
    log("open " + std::to_string(index));
    if (r_.open_result == 0) r_.connected = true;
    return r_.open_result;
  }
  int32_t close() override {
    log("close");
    r_.connected = false;
    return r_.close_result;
  }
  bool device_connected() const override { return r_.connected; }
  bool capturing() const override { return r_.capturing; }
  int32_t start_capture() override { return capture("start", true); }
  int32_t stop_capture() override { return capture("stop", false); }
  int32_t cancel_capture() override { return capture("cancel", false); }
  int32_t setup_screen() override { return capture("screen", r_.capturing); }
  int32_t sign_data(uint8_t* buffer, int32_t* size) override {
    if (buffer != nullptr) std::memcpy(buffer, r_.sign_data.data(), r_.sign_data.size());
    *size = static_cast<int32_t>(r_.sign_data.size());
    return 0;
  }
  int32_t signature_image(const image_request&, uint8_t*, int32_t* size) override {
    return log("image"), *size = 0, 0;
  }
  int32_t pad_type() const override { return 300; }
  tstring firmware() const override { return L"1.02"; }
  int32_t display_width() const override { return 320; }
  int32_t display_height() const override { return 200; }
  int32_t report_rate() const override { return 200; }
  float x_factor() const override { return 0.0625f; }
  float y_factor() const override { return 0.125f; }
  void set_event_callback(VTEventCallback callback, void* context) override {
    r_.callback = callback;
    r_.context = context;
  }

 private:
  void log(const std::string& call) { r_.calls.push_back(call); }
  int32_t capture(const std::string& call, bool capturing) {
    log(call);
    r_.capturing = capturing;
    return r_.capture_result;
  }
  wacom_record& r_;
};

// Installs the fake for one test and ends Wacom mode afterwards.
struct wacom_installed {
  wacom_record record;
  wacom_installed() {
    vt::set_wacom_support_factory([this] { return std::make_unique<fake_wacom>(record); });
  }
  ~wacom_installed() {
    vt::release_wacom_support();
    vt::set_wacom_support_factory(nullptr);
  }
};

}  // namespace pads_test
