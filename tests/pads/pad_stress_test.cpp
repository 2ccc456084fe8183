// Events racing the end of a pad: closing, disconnection and the end of the session, while
// the writer takes the session's mutex as the WebSocket connection does; and the state that
// requests and pad events share across threads (the slot of the session holding the pad,
// the interface version). Run under the sanitizers, a use of a deleted pad, a deadlock or
// a data race shows here.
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

// Keeps the last response for the thread that sends the requests and only counts events,
// so that it makes no order between that thread and the driver's: a race between them
// stays visible to the thread sanitizer.
class response_keeping_server : public vt::server_interface {
 public:
  void to_client(const vt::dataframe& frame, boost::system::error_code&) override {
    std::string text(frame.payload.begin(), frame.payload.end());
    if (text.find("TOKEN_TYPE_RESPONSE") == std::string::npos)
      events.fetch_add(1, std::memory_order_relaxed);
    else
      last_response = std::move(text);
  }
  std::string last_response;
  std::atomic<int> events{0};
};

tptree parsed(const std::string& json) {
  std::wistringstream in(utilities::from_utf8(json));
  tptree tree;
  boost::property_tree::read_json(in, tree);
  return tree;
}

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
  vt::opened_device_slot slot{nullptr};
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
  EXPECT_EQ(slot.load(), nullptr);
}

// A busy page of another client keeps asking while the driver reports the holder's pad
// unplugged: the other client is turned away until the slot is freed, then told there is no pad.
TEST(PadStress, RequestsOfAnotherSessionWhileTheHoldersPadIsUnplugged) {
  sim::reset_one_pad(11, 640, 480);
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  response_keeping_server holder_server;
  recording_server other_server;
  for (int round = 0; round < 10; ++round) {
    test_session holder(&holder_server, &module, &slot);
    test_session other(&other_server, &module, &slot);
    VTDeviceGetCount();
    VTDeviceOpen(0, 1);
    auto* p = holder.adopt(new vt::defaultpad(&holder, 0, &holder.versioning()));
    other_server.clear();

    std::atomic<int> asked{0};
    std::atomic<bool> unplugged{false};
    std::thread page([&] {
      const std::string json = request("TOKEN_CMD_SIGNATURE_CANCEL");
      vt::dataframe frame;
      frame.payload.assign(json.begin(), json.end());
      for (int after = 0; after < 40;) {
        other.from_client(frame);
        asked.fetch_add(1, std::memory_order_relaxed);
        if (unplugged.load(std::memory_order_relaxed)) ++after;
      }
    });
    while (asked.load(std::memory_order_relaxed) < 40) std::this_thread::yield();
    deliver(0, {0}, p);  // the driver's thread: the pad is gone
    unplugged.store(true, std::memory_order_relaxed);
    page.join();

    EXPECT_EQ(holder_server.events.load(), round + 1);  // the disconnection
    EXPECT_EQ(holder.current_pad(), nullptr);
    EXPECT_EQ(slot.load(), nullptr);
    ASSERT_GT(other_server.count(), 40u);
    EXPECT_EQ(code(other_server.message(0)), -6);
    EXPECT_EQ(code(other_server.last()), -5);
  }
}

// A page switches its interface version back and forth while the pad reports pen points and
// hot-spot presses on the driver's thread; every switch is taken and answered.
TEST(PadStress, InterfaceVersionSwitchedWhilePadEventsArrive) {
  sim::reset_one_pad(11, 640, 480);
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  response_keeping_server server;
  test_session s(&server, &module, &slot);
  VTDeviceGetCount();
  VTDeviceOpen(0, 1);
  auto* p = s.adopt(new vt::defaultpad(&s, 0, &s.versioning()));

  std::atomic<int> delivered{0};
  std::atomic<bool> stop{false};
  std::thread driver([&] {
    for (int32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      const int32_t point[] = {i % 640, i % 480, 1, i};
      const int32_t hot_spot = 1;
      if (i % 4 == 3)
        vt::pad_event_callback(1, &hot_spot, sizeof hot_spot, p);
      else
        vt::pad_event_callback(4, point, sizeof point, p);
      delivered.fetch_add(1, std::memory_order_relaxed);
    }
  });
  const std::string versions[] = {"1.3.0.0", "3.1.0.0"};
  int switches = 0;
  while (switches < 200 || delivered.load(std::memory_order_relaxed) < 200) {
    const std::string json =
        request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"" + versions[switches % 2] + "\"");
    vt::dataframe frame;
    frame.payload.assign(json.begin(), json.end());
    server.last_response.clear();
    s.from_client(frame);
    const bool taken = code(parsed(server.last_response)) == 0;
    EXPECT_TRUE(taken) << server.last_response;
    if (!taken) break;
    ++switches;
  }
  stop.store(true, std::memory_order_relaxed);
  driver.join();
  ASSERT_GT(switches, 0);
  EXPECT_GT(server.events.load(), 0);
  EXPECT_EQ(s.versioning().to_text(entry::current), utilities::from_utf8(versions[(switches - 1) % 2]));
}

}  // namespace
