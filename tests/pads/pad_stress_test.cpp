// Events racing the end of a pad: closing, disconnection and the end of the session, while
// the writer takes the session's mutex as the WebSocket connection does. Run under the
// sanitizers, a use of a deleted pad or a deadlock shows here.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <boost/thread/lock_guard.hpp>

#include "pad_fixture.hpp"

namespace {

using namespace pads_test;

// Writes under the session's mutex, like the connection's to_client.
class locking_server : public vt::server_interface {
 public:
  void to_client(const vt::dataframe&, boost::system::error_code&) override {
    boost::lock_guard<boost::mutex> lock(owner.load()->mutex());
    ++written;
  }
  std::atomic<vt::session*> owner{nullptr};
  std::atomic<int> written{0};
};

struct event_storm {
  std::atomic<void*> context{nullptr};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;

  void start(int count) {
    for (int t = 0; t < count; ++t) {
      threads.emplace_back([this, t] {
        int32_t i = 0;
        while (!stop) {
          const int32_t point[] = {i, i, 1, i};
          const int32_t scroll[] = {i, i};
          void* target = context.load();
          if (t == 0 && i % 50 == 49) {
            const int32_t index = 0;
            vt::pad_event_callback(0, &index, 4, target);  // the open pad disconnects
          } else if (i % 2 == 0) {
            vt::pad_event_callback(4, point, sizeof point, target);
          } else {
            vt::pad_event_callback(3, scroll, sizeof scroll, target);
          }
          ++i;
        }
      });
    }
  }
  void finish() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

TEST(PadStress, EventsAgainstCloseDisconnectionAndSessionEnd) {
  sim::reset_one_pad(11, 640, 480);
  locking_server server;
  HINSTANCE module = nullptr;
  vt::session* slot = nullptr;
  event_storm storm;
  storm.start(3);
  for (int round = 0; round < 60; ++round) {
    auto s = std::make_unique<test_session>(&server, &module, &slot);
    server.owner = s.get();
    s->parse_interface_version(entry::current, L"3.1.0.0");
    VTDeviceGetCount();
    VTDeviceOpen(0, 1);
    auto* p = s->adopt(new vt::defaultpad(s.get(), 0, &s->versioning()));
    storm.context = p;
    std::this_thread::yield();
    switch (round % 3) {
      case 0:
        s->destroy_pads(0);  // close
        break;
      case 1: {
        // Give a disconnection time to take the pad away; else the session ends with it.
        for (int spin = 0; spin < 1000; ++spin) std::this_thread::yield();
        break;
      }
      default:
        break;  // the end of the session deletes the pad
    }
    s.reset();
    server.owner = nullptr;
  }
  storm.finish();
  EXPECT_GT(server.written.load(), 0);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
