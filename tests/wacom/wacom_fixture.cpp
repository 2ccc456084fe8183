/*
 * Glue between the tests and the simulated Wacom library. Events handed to a pad's callback are
 * recorded. The signature utilities library is registered once per program in a registry folder of
 * its own. Each test starts and ends with no tablets configured. Pen samples are queued for the
 * reader, and the simulator's log of calls is read back.
 */
#include "wacom_fixture.hpp"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "wacom/wacom_threads.hpp"
#include "win_com.h"

namespace wacom_test {

// Each event is copied as size / 4 int32 values, so trailing bytes short of four are dropped. The
// copy is made before the lock, which guards only the list.
void event_recorder::callback(uint32_t type, const void* data, int32_t size, void* context) {
  auto* self = static_cast<event_recorder*>(context);
  recorded_event event{type, std::vector<int32_t>(static_cast<std::size_t>(size) / 4)};
  std::memcpy(event.values.data(), data, event.values.size() * 4);
  std::lock_guard lock(self->mutex_);
  self->events_.push_back(std::move(event));
}

// Swaps the list out under the lock, so each event is returned by exactly one take.
std::vector<recorded_event> event_recorder::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

namespace {

// The registry of this program: a folder of its own in the build's test output, removed when the
// program ends.
class program_registry {
 public:
  // The process id keeps concurrent test programs apart. Leftovers of an earlier program with the
  // same id are removed before VTPAD_REGISTRY_DIR points the library here.
  program_registry()
      : folder_(std::filesystem::path(std::getenv("VTPAD_TEST_OUTPUT")) / ("wacom-registry-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ::setenv("VTPAD_REGISTRY_DIR", folder_.c_str(), 1);
  }
  ~program_registry() {
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  program_registry(const program_registry&) = delete;
  program_registry& operator=(const program_registry&) = delete;

 private:
  std::filesystem::path folder_;
};

}  // namespace

void register_signature_utilities() {
  // The registry is constructed before the lambda runs, so registration writes into its folder.
  // Both statics are initialised once; later calls only repeat the assertion.
  static const program_registry registry;
  static const bool registered = [] {
    char self[PATH_MAX] = {};
    // readlink does not terminate the path; the zeroed buffer and the size minus one keep a
    // terminator.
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
  // Two-call read: the first call gives the count, and the second returns how many it filled,
  // which the resize trims to.
  std::vector<uint32_t> offsets(wgsssim_calls(nullptr, 0));
  offsets.resize(wgsssim_calls(offsets.data(), offsets.size()));
  return offsets;
}

}  // namespace wacom_test
