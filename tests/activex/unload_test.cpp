// libVTPadActiveX.so as CoFreeUnusedLibraries sees it: this program keeps no handle of its own,
// so the library goes when its DllCanUnloadNow allows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "library_path.hpp"
#include "test_page.hpp"
#include "unloadable_library.hpp"
#include "vtpad_activex_interfaces.h"
#include "vtpadsim_control.h"
#include "wgssSTU.h"
#include "wgsssim_control.h"

namespace activex_test {
namespace {

TEST(ActiveXUnload, AHeldClassFactoryKeepsTheLibraryLoaded) {
  com_test::unloadable_library library(library_path());
  ASSERT_EQ(library.register_server(), S_OK);
  ASSERT_FALSE(library.is_loaded());

  vtpadsim_reset();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_VTPadActiveXServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  CoFreeUnusedLibraries();
  ASSERT_TRUE(library.is_loaded());  // the factory's code is still there
  {
    test_page page;
    page.run([&] {
      IVTPadActiveXServer* control = nullptr;
      EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVTPadActiveXServer, reinterpret_cast<void**>(&control)), S_OK);
      if (control != nullptr) control->Release();
    });
  }
  CoFreeUnusedLibraries();
  EXPECT_TRUE(library.is_loaded());
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(library.is_loaded());  // this program held nothing else
}

// The threads of this process.
std::size_t thread_count() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                 std::filesystem::directory_iterator()));
}

// Waits, boundedly, until the process runs no more threads than `count`.
bool threads_back_to(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (thread_count() > count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return thread_count() <= count;
}

// Waits, boundedly, until a reader has called the tablet's read since the call log was cleared.
bool reader_in_its_read() {
  const auto read = [] {
    std::vector<uint32_t> calls(wgsssim_calls(nullptr, 0));
    calls.resize(wgsssim_calls(calls.data(), calls.size()));
    return std::find(calls.begin(), calls.end(), WGSS_QUEUE_READ) != calls.end();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!read() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return read();
}

// A page whose control's session has answered what the page sent.
class page_with_control {
 public:
  page_with_control() {
    control_ = page_.run([&] {
      IVTPadActiveXServer* created = nullptr;
      EXPECT_EQ(CoCreateInstance(CLSID_VTPadActiveXServer, nullptr, CLSCTX_INPROC_SERVER, IID_IVTPadActiveXServer,
                                 reinterpret_cast<void**>(&created)),
                S_OK);
      if (created != nullptr) {
        EXPECT_EQ(created->put_onmessage(handler_), S_OK);
      }
      return created;
    });
  }
  ~page_with_control() {
    page_.run([&] {
      if (control_ != nullptr) control_->Release();
      handler_->Release();
    });
  }
  page_with_control(const page_with_control&) = delete;
  page_with_control& operator=(const page_with_control&) = delete;

  // The answer to one request.
  std::string ask(const std::string& cmd, const std::string& params = "") {
    const std::size_t before = handler_->received.size();
    page_.run([&] {
      bstr message(request(cmd, params));
      if (control_ != nullptr) {
        EXPECT_EQ(control_->send(message.b), S_OK);
      }
    });
    if (!handler_->received.wait_for(before + 1)) return "";
    return handler_->received.texts().at(before);
  }

 private:
  test_page page_;
  script_receiver* handler_ = new script_receiver(script_receiver::kind::function);
  IVTPadActiveXServer* control_ = nullptr;
};

// The library with no pad of the maker's driver and one simulated Wacom tablet.
class ActiveXUnloadWacom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(library_.register_server(), S_OK);
    vtpadsim_reset();
    ASSERT_EQ(vtpadsim_configure_json(R"({"pads":[]})"), 0);
    ASSERT_EQ(wgsssim_configure("161"), 0);
    // A sanitizer's runtime starts a thread of its own along with the program's first.
    std::thread([] {}).join();
    threads_before_ = thread_count();
  }
  void TearDown() override {
    wgsssim_hold_reads(0);
    wgsssim_configure("");
  }

  com_test::unloadable_library library_{library_path()};
  std::size_t threads_before_ = 0;
};

// A search that finds a tablet starts the Wacom support's threads: they end with the last
// control, before the library can go.
TEST_F(ActiveXUnloadWacom, ASearchThatFoundATabletLetsTheLibraryGoCleanly) {
  {
    page_with_control page;
    EXPECT_EQ(field(page.ask("TOKEN_CMD_SEARCH_FOR_PADS"), "TOKEN_PARAM_RETURN_CODE"), "0");
  }
  CoFreeUnusedLibraries();
  EXPECT_FALSE(library_.is_loaded());
  EXPECT_TRUE(threads_back_to(threads_before_)) << "a thread outlives the library";
}

// A capture's reader blocked in the device outlives the wait of the close, which lets it go
// after about half a second instead of holding up the page: the library stays until it has ended.
TEST_F(ActiveXUnloadWacom, AReaderBlockedInTheDeviceKeepsTheLibraryUntilItEnds) {
  std::chrono::steady_clock::time_point released;
  {
    page_with_control page;
    EXPECT_EQ(field(page.ask("TOKEN_CMD_SEARCH_FOR_PADS"), "TOKEN_PARAM_RETURN_CODE"), "0");
    EXPECT_EQ(field(page.ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")"), "TOKEN_PARAM_RETURN_CODE"), "0");
    wgsssim_clear_calls();
    EXPECT_EQ(field(page.ask("TOKEN_CMD_SIGNATURE_START"), "TOKEN_PARAM_RETURN_CODE"), "0");
    // Once the reader is in its read, the read no longer asks whether to stop.
    ASSERT_TRUE(reader_in_its_read());
    wgsssim_hold_reads(1);
    released = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(2500))
      << "the page's release waited for the device";
  CoFreeUnusedLibraries();
  EXPECT_TRUE(library_.is_loaded());
  wgsssim_hold_reads(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (library_.is_loaded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CoFreeUnusedLibraries();
  }
  EXPECT_FALSE(library_.is_loaded());
  EXPECT_TRUE(threads_back_to(threads_before_));
}

}  // namespace
}  // namespace activex_test
