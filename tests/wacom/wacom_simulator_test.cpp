// The simulated Wacom library on its own: its configuration text and the read that waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "wgssSTU.h"
#include "wgsssim_control.h"

extern "C" int32_t WacomGSS_getFunctionTable(uint32_t size, void** table);
extern "C" void WacomGSS_free(void* block);

namespace wacom_test {
namespace {

class WacomSimulator : public ::testing::Test {
 protected:
  // Every test starts with a table of the requested size; entry() reads from it, so a failure here
  // stops the test before any slot is used.
  void SetUp() override { ASSERT_EQ(WacomGSS_getFunctionTable(WGSS_FUNCTION_TABLE_SIZE, &table_), 0); }
  void TearDown() override {
    WacomGSS_free(table_);
    // Resetting to the empty text leaves no tablets for the next test, and the check after it
    // expects every block the simulator handed out to have been freed.
    wgsssim_configure("");
    EXPECT_EQ(wgsssim_live_blocks(), 0);
  }
  template <class Fn>
  Fn entry(uint32_t offset) const {
    // Casts the slot that WGSS_SLOT picks for the offset to the caller's function type, so Fn must
    // match that entry's real signature.
    return reinterpret_cast<Fn>(static_cast<void**>(table_)[WGSS_SLOT(offset)]);
  }
  uint32_t listed() const {
    uint32_t count = 0;
    void* list = nullptr;
    EXPECT_EQ(entry<wgss_list_devices_fn>(WGSS_LIST_DEVICES)(WGSS_DEVICE_RECORD_SIZE, &count, &list), 0);
    WacomGSS_free(list);
    return count;
  }

  void* table_ = nullptr;
};

TEST_F(WacomSimulator, ConfigurationTextGivesTabletsOrNone) {
  const struct {
    const char* text;
    int32_t result;
    uint32_t tablets;
  } cases[] = {
      {"", 0, 0},
      {"161;162", 0, 2},
      {"162:report_rate=0,firmware=3.4;;", 0, 1},
      {"abc", -1, 0},
      {"161:colour=1", -1, 0},
      {"70000", -1, 0},
      {"161:report_rate=256", -1, 0},
      {"161:firmware=3", -1, 0},
  };
  // Failed texts also leave zero tablets: "abc" follows a text that gave one tablet, so a rejected
  // configuration does not keep the earlier tablets.
  for (const auto& c : cases) {
    EXPECT_EQ(wgsssim_configure(c.text), c.result) << c.text;
    EXPECT_EQ(listed(), c.tablets) << c.text;
  }
  // Pointing other at itself makes it non-null, so the check below shows that the rejected size
  // really writes nullptr.
  void* other = &other;
  EXPECT_NE(WacomGSS_getFunctionTable(600, &other), 0);
  EXPECT_EQ(other, nullptr);
}

TEST_F(WacomSimulator, AWaitingReadEndsOnThePredicateOrWhenTheTabletIsGone) {
  ASSERT_EQ(wgsssim_configure("161"), 0);
  uint32_t count = 0;
  void* list = nullptr;
  ASSERT_EQ(entry<wgss_list_devices_fn>(WGSS_LIST_DEVICES)(WGSS_DEVICE_RECORD_SIZE, &count, &list), 0);
  wgss_handle connection = 0, tablet = 0, queue = 0;
  ASSERT_EQ(entry<wgss_connect_fn>(WGSS_CONNECT)(WGSS_DEVICE_RECORD_SIZE, list, 1, &connection), 0);
  WacomGSS_free(list);
  ASSERT_EQ(entry<wgss_tablet_create_fn>(WGSS_TABLET_CREATE)(&tablet), 0);
  ASSERT_EQ(entry<wgss_tablet_attach_fn>(WGSS_TABLET_ATTACH)(tablet, connection), 0);
  ASSERT_EQ(entry<wgss_tablet_create_queue_fn>(WGSS_TABLET_CREATE_QUEUE)(tablet, &queue), 0);

  // The counter is static because only a lambda with no captures converts to the predicate's
  // function-pointer type.
  static std::atomic<int> asked;
  asked = 0;
  const wgss_read_predicate third_time = [](void*) -> int32_t { return ++asked >= 3 ? 1 : 0; };
  uint8_t* report = nullptr;
  uint32_t length = 0;
  int32_t taken = 1;
  const auto read = entry<wgss_queue_read_fn>(WGSS_QUEUE_READ);
  // The read asks the predicate repeatedly and returns once it says 1 on the third call, with no
  // report taken.
  EXPECT_EQ(read(queue, nullptr, third_time, &report, &length, &taken), 0);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(asked, 3);

  ASSERT_EQ(wgsssim_disconnect(0), 0);
  // After tablet 0 is disconnected, the same waiting read ends with WGSS_DEVICE_GONE instead of
  // waiting on the predicate.
  EXPECT_EQ(read(queue, nullptr, third_time, &report, &length, &taken), WGSS_DEVICE_GONE);
  EXPECT_EQ(entry<wgss_queue_release_fn>(WGSS_QUEUE_RELEASE)(queue), 0);
  EXPECT_EQ(entry<wgss_tablet_fn>(WGSS_TABLET_DESTROY)(tablet), 0);
}

// A program that watches a tablet for a day asks it some 900,000 times: the log keeps the last calls.
TEST_F(WacomSimulator, TheCallLogKeepsTheLatestCallsOnly) {
  wgsssim_clear_calls();
  for (int i = 0; i < WGSSSIM_CALLS_KEPT; ++i) listed();
  const auto release = entry<wgss_queue_release_fn>(WGSS_QUEUE_RELEASE);
  EXPECT_EQ(release(0), WGSS_INVALID_HANDLE);
  EXPECT_EQ(release(0), WGSS_INVALID_HANDLE);
  std::vector<uint32_t> calls(WGSSSIM_CALLS_KEPT + 1);
  // The buffer has one spare slot, so getting exactly WGSSSIM_CALLS_KEPT back shows the log is
  // capped. With KEPT listings plus two releases, the oldest two listings drop: KEPT-2 listings,
  // then two releases.
  ASSERT_EQ(wgsssim_calls(calls.data(), calls.size()), std::size_t{WGSSSIM_CALLS_KEPT});
  calls.resize(WGSSSIM_CALLS_KEPT);
  EXPECT_EQ(calls.front(), WGSS_LIST_DEVICES);
  EXPECT_EQ(std::vector<uint32_t>(calls.end() - 3, calls.end()),
            (std::vector<uint32_t>{WGSS_LIST_DEVICES, WGSS_QUEUE_RELEASE, WGSS_QUEUE_RELEASE}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), WGSS_LIST_DEVICES), WGSSSIM_CALLS_KEPT - 2);
}

}  // namespace
}  // namespace wacom_test
