#include "wacom_fixture.hpp"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "wacom/wacom_threads.hpp"
#include "win_com.h"

namespace wacom_test {

void event_recorder::callback(uint32_t type, const void* data, int32_t size, void* context) {
  auto* self = static_cast<event_recorder*>(context);
  recorded_event event{type, std::vector<int32_t>(static_cast<std::size_t>(size) / 4)};
  std::memcpy(event.values.data(), data, event.values.size() * 4);
  std::lock_guard lock(self->mutex_);
  self->events_.push_back(std::move(event));
}

std::vector<recorded_event> event_recorder::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

void register_signature_utilities() {
  static const bool registered = [] {
    char pattern[] = "/tmp/vtpad-wacom-registry-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return false;
    ::setenv("VTPAD_REGISTRY_DIR", pattern, 1);
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
    const auto library = std::filesystem::path(self).parent_path() / "libvantoSignatureComUtils.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    auto register_server = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    return register_server != nullptr && register_server() == S_OK;
  }();
  ASSERT_TRUE(registered);
}

void WacomTest::SetUp() {
  register_signature_utilities();
  tablets("");
}

void WacomTest::TearDown() {
  // A reader or watch that its support could not join ends on its own, and is joined then.
  EXPECT_TRUE(websocket::applications::vtpadserver::wacom_threads::join_all(std::chrono::seconds(30)));
  EXPECT_EQ(wgsssim_live_blocks(), 0) << "blocks of the Wacom library were not given back";
  tablets("");
}

void WacomTest::pen(const std::vector<wgsssim_pen_sample>& samples, uint32_t record_size) {
  ASSERT_EQ(wgsssim_pen(0, samples.data(), samples.size(), record_size), 0);
  ASSERT_EQ(wgsssim_wait_idle(10000), 0) << "the reader took no report for 10 s";
}

std::vector<uint32_t> WacomTest::calls() {
  std::vector<uint32_t> offsets(wgsssim_calls(nullptr, 0));
  offsets.resize(wgsssim_calls(offsets.data(), offsets.size()));
  return offsets;
}

}  // namespace wacom_test
