// The simulated Wacom library configured per test, the signature utilities registered in a
// registry of the test's own, and a recorder of the pad events the support hands out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "wgsssim_control.h"

namespace wacom_test {

// One pad event as the support hands it to the pad's callback.
struct recorded_event {
  uint32_t type;
  std::vector<int32_t> values;
};

class event_recorder {
 public:
  static void callback(uint32_t type, const void* data, int32_t size, void* context);
  std::vector<recorded_event> take();

 private:
  std::mutex mutex_;
  std::vector<recorded_event> events_;
};

// Registers libvantoSignatureComUtils.so once per program, in a registry folder of its own.
void register_signature_utilities();

class WacomTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the simulated tablets.
  static void tablets(const std::string& text) { ASSERT_EQ(wgsssim_configure(text.c_str()), 0) << text; }
  // Queues pen samples of tablet 0 and waits until the reader has handled them.
  static void pen(const std::vector<wgsssim_pen_sample>& samples, uint32_t record_size = 8);
  static std::vector<uint32_t> calls();
};

}  // namespace wacom_test
