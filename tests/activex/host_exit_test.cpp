// A host that calls exit() while its page's thread still runs the controls' delivery timers and
// its controls still answer: the process ends as the host asked, whatever its static objects do.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "control_fixture.hpp"

namespace activex_test {
namespace {

std::atomic<bool> slow_end{false};

// Made before the control's own static objects, so it goes after them: a host whose end takes
// a while (other libraries cleaning up), during which the page's thread goes on ticking.
struct lingering_end {
  ~lingering_end() {
    if (slow_end) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
};
__attribute__((init_priority(101))) lingering_end lingering;

using ActiveXHostExit = ActiveXFixture;

TEST_F(ActiveXHostExit, ExitWhileThePageRunsTheControlsTimersEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        slow_end = true;
        auto* handler = new script_receiver(script_receiver::kind::function);
        std::vector<vt::CVTPadActiveXServer*> controls;
        for (int i = 0; i < 4; ++i) {
          controls.push_back(create());
          set_handler(controls.back(), handler);
        }
        // Messages on their way to the page while the host ends.
        for (vt::CVTPadActiveXServer* control : controls) {
          send(control, request("TOKEN_CMD_GET_SERVER_VERSION"));
          for (int i = 0; i < 20; ++i) write(control, R"({"TOKEN_TYPE":"TOKEN_TYPE_SEND"})");
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace activex_test
