// Shared set-up of the simulated driver's tests: a fresh simulator per test and a recorder for
// the events that the driver delivers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "VTPadLib.h"
#include "vtpadsim_control.h"

struct recorded_event {
  uint32_t type;
  bool null_data;
  std::vector<int32_t> values;  // the data as 32-bit values
  int32_t size;
};

class event_recorder {
 public:
  static void callback(uint32_t type, const void* data, int32_t size, void* context) {
    auto* self = static_cast<event_recorder*>(context);
    recorded_event event{type, data == nullptr, {}, size};
    if (data != nullptr && size > 0) {
      event.values.resize(static_cast<std::size_t>(size) / sizeof(int32_t));
      std::memcpy(event.values.data(), data, event.values.size() * sizeof(int32_t));
    }
    std::lock_guard lock(self->mutex_);
    self->events_.push_back(std::move(event));
    self->arrived_.notify_all();
  }

  // Waits for the first event of the type, for events that the library raises over time.
  bool wait_for(uint32_t type, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
      for (const auto& event : events_) {
        if (event.type == type) return true;
      }
      return false;
    });
  }

  void attach() { ASSERT_EQ(VTControlSetCallback(&event_recorder::callback, this), 0); }

  std::vector<recorded_event> events() {
    EXPECT_EQ(vtpadsim_wait_events(10000), 0);
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<recorded_event> of_type(uint32_t type) {
    std::vector<recorded_event> found;
    for (auto& event : events()) {
      if (event.type == type) found.push_back(event);
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<recorded_event> events_;
};

class pad_test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vtpadsim_reset(), 0);
    ASSERT_EQ(vtpadsim_set_auto_sign(0), 0);
  }
  void TearDown() override {
    VTControlSetCallback(nullptr, nullptr);
    vtpadsim_reset();
  }

  static void configure(const std::string& json) { ASSERT_EQ(vtpadsim_configure_json(json.c_str()), 0) << json; }

  // Counts every pad and opens the one at index, erasing its display.
  static void open_pad(int32_t index = 0) {
    ASSERT_EQ(VTDeviceSetComPort(u""), 0);
    ASSERT_GT(VTDeviceGetCount(), index);
    ASSERT_EQ(VTDeviceOpen(index, 1), 0);
  }

  static std::u16string error_text(int32_t code) {
    int32_t size = 0;
    if (VTControlGetErrorString(nullptr, &size, code) < 0 || size < 2) return {};
    std::u16string text(static_cast<std::size_t>(size) / 2, u'\0');
    if (VTControlGetErrorString(text.data(), &size, code) < 0) return {};
    text.resize(text.size() - 1);
    return text;
  }
};

inline vtpadsim_pen_point pen_at(double x, double y, int32_t pressure, int32_t time_ms) {
  return vtpadsim_pen_point{x, y, pressure, time_ms};
}

#include <cstdlib>
#include <fstream>
#include <sstream>

// A configuration kept beside the tests.
inline std::string test_config_path(const std::string& name) {
  return std::string(VTPADLIB_TEST_CONFIGS) + "/" + name;
}

inline std::string test_config(const std::string& name) {
  std::ifstream file(test_config_path(name));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Where a person finds what a test drew.
inline std::string test_output(const std::string& name) {
  const char* folder = std::getenv("VTPAD_TEST_OUTPUT");
  return std::string(folder != nullptr ? folder : ".") + "/" + name;
}
