// The Wacom support on the simulated Wacom library: listing, opening, the signing screen, the
// capture with its pen handling, stopping, the signature data and closing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "resource_lookup.h"
#include "wacom/wacom_bridge.hpp"
#include "wacom/wacom_threads.hpp"
#include "wacom_fixture.hpp"

namespace wacom_test {
namespace {

namespace vt = websocket::applications::vtpadserver;
using rectangle = vt::wacom_bridge::rectangle;

constexpr uint32_t hot_spot = 1, point = 4;

wgsssim_pen_sample down(uint16_t x, uint16_t y, uint16_t pressure = 500) { return {1, 1, pressure, x, y}; }
wgsssim_pen_sample up(uint16_t x, uint16_t y) { return {1, 0, 0, x, y}; }

wgsssim_tablet_state state_of(uint32_t index = 0) {
  wgsssim_tablet_state state{};
  EXPECT_EQ(wgsssim_get_tablet_state(index, &state), 0);
  return state;
}

std::vector<uint8_t> image_of(uint32_t index = 0) {
  std::vector<uint8_t> image(wgsssim_image(index, nullptr, 0));
  wgsssim_image(index, image.data(), static_cast<uint32_t>(image.size()));
  return image;
}

class WacomBridge : public WacomTest {
 protected:
  void TearDown() override {
    bridge_.reset();
    wgsssim_force_result(0, 0);
    WacomTest::TearDown();
  }

  // A bridge with tablet 0 of `text` open.
  void open(const std::string& text) {
    tablets(text);
    bridge_ = std::make_unique<vt::wacom_bridge>();
    ASSERT_GT(bridge_->device_count(), 0);
    ASSERT_EQ(bridge_->open(0), 0);
    bridge_->set_event_callback(&event_recorder::callback, &events_);
  }
  // Starts a capture and waits until its reader has set the screen up.
  void start() {
    ASSERT_EQ(bridge_->start_capture(), 0);
    pen({{1, 0, 0, 0, 0}});  // a hovering pen: read, handled, no event
  }

  // Waits, boundedly, until entry `offset` has been called `times` times since the tablets were
  // configured or the call log cleared.
  static bool called(uint32_t offset, std::ptrdiff_t times) {
    const auto count = [offset] {
      const auto made = calls();
      return std::count(made.begin(), made.end(), offset);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (count() < times && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return count() >= times;
  }

  std::vector<recorded_event> events_of(uint32_t type) {
    std::vector<recorded_event> out;
    for (auto& e : events_.take())
      if (e.type == type) out.push_back(e);
    return out;
  }

  event_recorder events_;
  std::unique_ptr<vt::wacom_bridge> bridge_;
};

// A 640 by 480 tablet whose sensor units are display pixels.
const std::string unit_tablet = "161:sensor_x=640,sensor_y=480";

TEST_F(WacomBridge, WithoutTabletsOrWithoutATableNothingIsListed) {
  bridge_ = std::make_unique<vt::wacom_bridge>();
  EXPECT_TRUE(bridge_->library_loaded());
  EXPECT_EQ(bridge_->device_count(), 0);
  EXPECT_NE(bridge_->open(0), 0);
  EXPECT_FALSE(bridge_->device_connected());
  EXPECT_EQ(bridge_->close(), 1);
  EXPECT_EQ(bridge_->start_capture(), 11);
  EXPECT_EQ(bridge_->setup_screen(), 11);

  tablets("161");
  wgsssim_force_result(0, 7);  // the table cannot be had
  bridge_ = std::make_unique<vt::wacom_bridge>();
  EXPECT_FALSE(bridge_->library_loaded());
  EXPECT_EQ(bridge_->device_count(), 0);
}

TEST_F(WacomBridge, OpenReadsTheTabletAndTheScreenFollowsTheProductId) {
  struct model {
    const char* tablets;
    int32_t type_open, type_screen;
    const wchar_t* firmware;
    int32_t width, height, open_mode, screen, encoding;
  };
  const model models[] = {
      {"161", 500, 500, L"1.5", 640, 480, -1, 136, 0x00},
      {"162", 300, 300, L"1.2", 396, 100, -1, 135, 0x00},
      {"163", 520, 520, L"2.1", 800, 480, 1, 137, 0x14},
      {"163:encoding_support=0", 520, 520, L"2.1", 800, 480, 1, 137, 0x04},
      {"164", 300, 430, L"1.8", 320, 200, 3, 138, 0x00},
      {"200:encoding=4", 300, 300, L"1.0", 640, 480, -1, 0, 0x02},
  };
  for (const model& m : models) {
    SCOPED_TRACE(m.tablets);
    open(m.tablets);
    EXPECT_EQ(bridge_->pad_type(), m.type_open);
    EXPECT_EQ(bridge_->firmware(), m.firmware);
    EXPECT_EQ(bridge_->display_width(), m.width);
    EXPECT_EQ(bridge_->display_height(), m.height);
    EXPECT_EQ(state_of().mode, m.open_mode);

    EXPECT_EQ(bridge_->setup_screen(), 0);
    EXPECT_EQ(bridge_->pad_type(), m.type_screen);
    const auto state = state_of();
    EXPECT_EQ(state.inking, 1);
    if (m.screen == 0) {
      EXPECT_EQ(state.images_written, 0);
    } else {
      const auto resource = resources::find_rcdata(nullptr, m.screen);
      ASSERT_FALSE(resource.empty());
      EXPECT_EQ(image_of(), std::vector<uint8_t>(resource.begin(), resource.end()));
      EXPECT_EQ(state.image_mode, m.encoding);
    }
    EXPECT_EQ(bridge_->close(), 0);
  }
}

TEST_F(WacomBridge, ButtonsAndPenAreaLieWhereTheScreenDrawsThem) {
  open("161");
  ASSERT_EQ(bridge_->setup_screen(), 0);
  EXPECT_EQ(bridge_->button_areas(),
            (std::array<rectangle, 3>{rectangle{0, 411, 214, 480}, {214, 411, 426, 480}, {427, 411, 639, 480}}));
  EXPECT_EQ(rectangle(std::to_array(state_of().pen_area)), (rectangle{0, 0, 639, 411}));
  EXPECT_FLOAT_EQ(bridge_->x_factor(), 640.0f / 9600.0f);
  bridge_.reset();

  open("162");
  ASSERT_EQ(bridge_->setup_screen(), 0);
  EXPECT_EQ(bridge_->button_areas(),
            (std::array<rectangle, 3>{rectangle{297, 0, 396, 34}, {297, 34, 396, 67}, {297, 67, 396, 100}}));
  EXPECT_EQ(rectangle(std::to_array(state_of().pen_area)), (rectangle{0, 0, 297, 100}));
}

TEST_F(WacomBridge, TwoTabletsAreListedAndTheFirstIsOpened) {
  open("161;163");
  EXPECT_EQ(bridge_->device_count(), 2);  // listing again gives the earlier list back
  // The connected tablet is the one pad listed: another index names no pad.
  EXPECT_EQ(bridge_->open(1), -4);
  EXPECT_EQ(bridge_->open(12), -4);
  EXPECT_EQ(bridge_->open(0), 0);
  EXPECT_EQ(state_of(0).attached, 1);
  EXPECT_EQ(state_of(1).attached, 0);
}

TEST_F(WacomBridge, AFailedAttachLeavesNoTabletConnected) {
  tablets("161");
  bridge_ = std::make_unique<vt::wacom_bridge>();
  ASSERT_EQ(bridge_->device_count(), 1);
  wgsssim_force_result(WGSS_TABLET_ATTACH, 9);
  EXPECT_EQ(bridge_->open(0), 9);
  EXPECT_FALSE(bridge_->device_connected());
  wgsssim_force_result(WGSS_TABLET_ATTACH, 0);
  EXPECT_EQ(bridge_->open(0), 0);
  EXPECT_TRUE(bridge_->device_connected());
}

TEST_F(WacomBridge, StrokesBecomePointEventsThatBeginAtZeroAndEndAtOne) {
  for (uint32_t size : {8u, 10u}) {
    SCOPED_TRACE(size);
    open(unit_tablet);
    start();
    pen({{0, 0, 0, 50, 50},  // out of range
         {1, 0, 0, 60, 50},  // hovering
         down(100, 100, 300), down(110, 105, 400), up(120, 110), {1, 0, 0, 130, 110}},
        size);
    const auto points = events_of(point);
    ASSERT_EQ(points.size(), 3u);
    const std::vector<std::array<int32_t, 3>> expected{{100, 100, 0}, {110, 105, 400}, {120, 110, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ((std::array<int32_t, 3>{points[i].values[0], points[i].values[1], points[i].values[2]}), expected[i]);
      if (i > 0) {
        EXPECT_GE(points[i].values[3] - points[i - 1].values[3], 0);
      }
    }
    EXPECT_EQ(bridge_->stop_capture(), 0);
    bridge_.reset();
  }
}

TEST_F(WacomBridge, AButtonIsPressedOnlyWhenThePenGoesDownAndUpOnIt) {
  struct press {
    wgsssim_pen_sample down, up;
    std::vector<int32_t> hot_spots;
  };
  const press presses[] = {
      {down(100, 440), up(100, 440), {1}}, {down(320, 440), up(330, 450), {2}}, {down(530, 440), up(530, 440), {3}},
      {down(100, 440), up(320, 440), {}},  {down(300, 200), up(100, 440), {}},
  };
  open(unit_tablet);
  start();
  for (const press& p : presses) {
    pen({p.down, p.up});
    std::vector<int32_t> raised;
    for (const auto& e : events_of(hot_spot)) raised.push_back(e.values.at(0));
    EXPECT_EQ(raised, p.hot_spots) << p.down.x << "," << p.down.y << " -> " << p.up.x << "," << p.up.y;
  }
  // On a button's edge the point belongs to no button and is sent.
  pen({down(214, 440), up(214, 440)});
  const auto events = events_.take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, point);
  EXPECT_EQ(events[0].values[0], 214);
}

TEST_F(WacomBridge, CaptureStartsOnceStopsAndStartsAgain) {
  open(unit_tablet);
  start();
  int32_t size = 0;
  EXPECT_EQ(bridge_->sign_data(nullptr, &size), -85);  // not during a capture
  EXPECT_TRUE(bridge_->capturing());
  EXPECT_EQ(bridge_->start_capture(), 0);
  EXPECT_EQ(state_of().queues, 1);

  EXPECT_EQ(bridge_->stop_capture(), 0);
  EXPECT_FALSE(bridge_->capturing());
  start();  // a new queue in place of the old one
  EXPECT_EQ(state_of().queues, 1);
  pen({down(100, 100)});
  EXPECT_EQ(events_of(point).size(), 1u);
  EXPECT_EQ(bridge_->stop_capture(), 0);
  EXPECT_EQ(bridge_->sign_data(nullptr, &size), -85);  // that sample only began a stroke: nothing was drawn
}

TEST_F(WacomBridge, AReaderThatEndedOnItsOwnRunsNoMore) {
  open(unit_tablet);
  wgsssim_force_result(WGSS_QUEUE_READ, 5);
  ASSERT_EQ(bridge_->start_capture(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && bridge_->capturing())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  wgsssim_force_result(WGSS_QUEUE_READ, 0);
  // A start must not take the reader that ended for a running capture.
  EXPECT_FALSE(bridge_->capturing());
  wgsssim_clear_calls();
  EXPECT_EQ(bridge_->start_capture(), 0);
  const auto made = calls();
  EXPECT_EQ(std::count(made.begin(), made.end(), WGSS_TABLET_CREATE_QUEUE), 1);
  EXPECT_TRUE(bridge_->capturing());
  pen({down(100, 100)});
  EXPECT_EQ(events_of(point).size(), 1u);
  EXPECT_EQ(bridge_->stop_capture(), 0);
  EXPECT_EQ(state_of().queues, 1);
}

TEST_F(WacomBridge, StopDoesNotWaitForAReaderThatThePadHoldsUp) {
  open(unit_tablet);
  start();
  // The pad's own lock, held by the request that stops the capture while the reader waits
  // for it to report a button.
  static std::mutex pad_lock;
  static std::atomic<bool> waiting;
  waiting = false;
  bridge_->set_event_callback(
      [](uint32_t, const void*, int32_t, void*) {
        waiting = true;
        std::lock_guard lock(pad_lock);
      },
      nullptr);
  {
    std::lock_guard request(pad_lock);
    ASSERT_EQ(wgsssim_pen(0, std::vector{down(100, 440), up(100, 440)}.data(), 2, 8), 0);
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(bridge_->stop_capture(), 0);
    EXPECT_FALSE(bridge_->capturing());
  }
  EXPECT_EQ(bridge_->close(), 0);  // waits for the held-up reader and gives its queue back
  EXPECT_EQ(state_of().queues, 0);
}

// A pulled tablet removes its pad from inside the reader's event, which closes the support on
// the reader's own thread: the close must not wait for that thread.
TEST_F(WacomBridge, APulledTabletCarriesThePadIndexAndItsEventMayCloseTheSupport) {
  struct closing {
    vt::wacom_bridge* bridge;
    std::atomic<int32_t> index{-1};
    std::atomic<bool> closed{false};
    static void callback(uint32_t type, const void* data, int32_t, void* context) {
      auto* self = static_cast<closing*>(context);
      if (type != 0) return;
      self->index = *static_cast<const int32_t*>(data);
      self->bridge->close();
      self->closed = true;
    }
  };
  open(unit_tablet);
  closing on_disconnect{bridge_.get()};
  bridge_->set_event_callback(&closing::callback, &on_disconnect);
  start();
  ASSERT_EQ(wgsssim_disconnect(0), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!on_disconnect.closed && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(on_disconnect.closed);
  EXPECT_EQ(on_disconnect.index, 0);
  EXPECT_FALSE(bridge_->device_connected());
  bridge_.reset();  // nothing left to wait for
}

TEST_F(WacomBridge, CloseStopsTheCaptureAndGivesEverythingBack) {
  open(unit_tablet);
  start();
  wgsssim_clear_calls();
  EXPECT_EQ(bridge_->close(), 0);
  const auto made = calls();
  const std::vector<uint32_t> tail{WGSS_TABLET_INKING, WGSS_TABLET_RESET, WGSS_QUEUE_RELEASE, WGSS_TABLET_DISCONNECT,
                                   WGSS_TABLET_DESTROY};
  ASSERT_GE(made.size(), tail.size());
  EXPECT_EQ(std::vector<uint32_t>(made.end() - static_cast<std::ptrdiff_t>(tail.size()), made.end()), tail);
  EXPECT_FALSE(bridge_->device_connected());
  EXPECT_EQ(state_of().attached, 0);
  EXPECT_EQ(state_of().queues, 0);
  EXPECT_EQ(bridge_->close(), 1);
  EXPECT_EQ(bridge_->pad_type(), 300);
}

TEST_F(WacomBridge, SignDataHasNoPointsAndTakesTheTabletsDefaults) {
  open("161:report_rate=0,resolution=0");
  EXPECT_EQ(bridge_->report_rate(), 0);
  int32_t size = 0;
  start();
  EXPECT_EQ(bridge_->report_rate(), 200);
  ASSERT_EQ(bridge_->stop_capture(), 0);
  EXPECT_EQ(bridge_->sign_data(nullptr, &size), -85);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(bridge_->sign_data(nullptr, nullptr), -1);

  ISignatureUtilsLib* utils = bridge_->signature_utils();
  ASSERT_NE(utils, nullptr);
  double value = 0;
  LONG model = 0;
  EXPECT_EQ(utils->get_SampleRate(&value), S_OK);
  EXPECT_EQ(value, 200.0);
  EXPECT_EQ(utils->get_SensorXResolution(&value), S_OK);
  EXPECT_EQ(value, 2540.0);
  EXPECT_EQ(utils->get_SensorYResolution(&value), S_OK);
  EXPECT_EQ(value, 2540.0);
  EXPECT_EQ(utils->get_SensorWidth(&value), S_OK);
  EXPECT_EQ(value, 9600.0);
  EXPECT_EQ(utils->get_ModelType(&model), S_OK);
  EXPECT_EQ(model, 23);
}

// Waits until the pad has been told of a pull, and a little longer for a second report; the
// indices the disconnection events carried.
std::vector<int32_t> disconnections(event_recorder& events) {
  std::vector<int32_t> indices;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (indices.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const auto& e : events.take())
      if (e.type == 0) indices.push_back(e.values.at(0));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const auto& e : events.take())
    if (e.type == 0) indices.push_back(e.values.at(0));
  return indices;
}

const vt::wacom_support::image_request png{300, 0, 0, 1, 0, 0, 0x1400};

TEST_F(WacomBridge, ACancelForgetsTheSignatureAndAStopKeepsIt) {
  open(unit_tablet);
  for (const bool cancel : {false, true}) {
    start();
    pen({down(100, 100), down(140, 120), down(180, 150), up(190, 150)});
    EXPECT_EQ(cancel ? bridge_->cancel_capture() : bridge_->stop_capture(), 0);
    const int32_t expected = cancel ? -85 : 0;
    int32_t size = 0;
    EXPECT_EQ(bridge_->sign_data(nullptr, &size), expected) << cancel;
    EXPECT_EQ(bridge_->signature_image(png, nullptr, &size), expected) << cancel;
  }
}

TEST_F(WacomBridge, APullReachesThePadOnceWhateverTheCaptureDoes) {
  const std::vector<std::pair<const char*, std::function<void(vt::wacom_bridge&)>>> before{
      {"never started", [](vt::wacom_bridge&) {}},
      {"stopped", [](vt::wacom_bridge& b) { EXPECT_EQ(b.stop_capture(), 0); }},
      {"cancelled", [](vt::wacom_bridge& b) { EXPECT_EQ(b.cancel_capture(), 0); }},
      {"capturing", [](vt::wacom_bridge&) {}},
  };
  for (const auto& [name, step] : before) {
    bridge_.reset();
    open(unit_tablet);
    if (std::string(name) != "never started") start();
    step(*bridge_);
    events_.take();
    ASSERT_EQ(wgsssim_disconnect(0), 0);
    EXPECT_EQ(disconnections(events_), std::vector<int32_t>{0}) << name;
    // Nothing reads a tablet that is gone, however often it is asked to.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(bridge_->start_capture(), WGSS_DEVICE_GONE) << name;
      EXPECT_FALSE(bridge_->capturing()) << name;
    }
  }
}

TEST_F(WacomBridge, APullMetByTheEndOfTheCaptureIsStillReported) {
  for (int round = 0; round < 12; ++round) {
    bridge_.reset();
    open(unit_tablet);
    start();
    events_.take();
    std::thread pull([] { wgsssim_disconnect(0); });
    round % 2 == 0 ? bridge_->stop_capture() : bridge_->cancel_capture();
    pull.join();
    EXPECT_EQ(disconnections(events_), std::vector<int32_t>{0}) << round;
  }
}

TEST_F(WacomBridge, APulledTabletIsNeitherListedNorOpened) {
  tablets("161;163");
  bridge_ = std::make_unique<vt::wacom_bridge>();
  ASSERT_EQ(bridge_->device_count(), 2);
  ASSERT_EQ(bridge_->open(0), 0);
  EXPECT_EQ(bridge_->pad_type(), 500);
  ASSERT_EQ(wgsssim_disconnect(0), 0);
  EXPECT_EQ(bridge_->open(0), WGSS_DEVICE_GONE);
  EXPECT_EQ(bridge_->device_count(), 1);
  EXPECT_EQ(bridge_->open(0), 0);
  EXPECT_EQ(bridge_->pad_type(), 520);  // the tablet that is left
  EXPECT_EQ(state_of(0).attached, 0);
  EXPECT_EQ(state_of(1).attached, 1);
}

// A search or an open that meets the pull first tells the pad itself; the pad hears of it once.
TEST_F(WacomBridge, APullTakenByASearchIsToldOnceAndItsTabletGoesWithItsPad) {
  open("161;163");
  ASSERT_EQ(wgsssim_disconnect(0), 0);
  const vt::wacom_support::pull pull = bridge_->take_pull();
  EXPECT_TRUE(pull.gone);
  if (pull.callback != nullptr) pull.callback(0, &pull.index, sizeof pull.index, pull.context);
  EXPECT_EQ(disconnections(events_), std::vector<int32_t>{0});
  const vt::wacom_support::pull again = bridge_->take_pull();
  EXPECT_TRUE(again.gone);
  EXPECT_EQ(again.callback, nullptr);
  // While its pad holds it, the pulled tablet stays: letting it go now would let the pad's
  // removal close the tablet listed in its place.
  EXPECT_EQ(bridge_->device_count(), -1);
  EXPECT_TRUE(bridge_->device_connected());
  bridge_->set_event_callback(nullptr, nullptr);  // the pad has gone
  EXPECT_EQ(bridge_->device_count(), 1);
  EXPECT_EQ(bridge_->open(0), 0);
  EXPECT_EQ(bridge_->display_width(), 800);
}

// The watch notices a pull while the pad is still being built: it tells the pad once it holds
// the tablet.
TEST_F(WacomBridge, APullBeforeAnyPadHoldsTheTabletReachesThePadThatTakesIt) {
  tablets(unit_tablet);
  bridge_ = std::make_unique<vt::wacom_bridge>();
  ASSERT_EQ(bridge_->device_count(), 1);
  ASSERT_EQ(bridge_->open(0), 0);
  wgsssim_clear_calls();
  ASSERT_EQ(wgsssim_disconnect(0), 0);
  // Asked twice since the pull: the watch has found the tablet gone with no pad to tell.
  ASSERT_TRUE(called(WGSS_TABLET_PRODUCT_ID, 2)) << "the watch no longer looks at the tablet";
  bridge_->set_event_callback(&event_recorder::callback, &events_);
  EXPECT_EQ(disconnections(events_), std::vector<int32_t>{0});
}

// SignData keeps a sample unless it repeats the one kept before it, and counts the kept ones
// with pressure in 16 bits; the image refuses what the data cannot carry.
TEST_F(WacomBridge, ASignatureTooLongForItsDataIsRefusedByDataAndImageAlike) {
  struct capture {
    std::size_t samples;  // pen down, each at a new place unless repeated
    bool each_twice;
    int32_t expected;
  };
  // A stroke's first sample is kept without pressure and its last (the pen lifted) with.
  const capture captures[] = {{65535, false, 0}, {65536, false, -19}, {65536, true, 0}};
  open(unit_tablet);
  for (const capture& c : captures) {
    SCOPED_TRACE(std::to_string(c.samples) + (c.each_twice ? " repeated" : ""));
    start();
    std::vector<wgsssim_pen_sample> stroke;
    for (std::size_t i = 0; i < c.samples; ++i) {
      const std::size_t place = c.each_twice ? i / 2 : i;
      stroke.push_back(down(static_cast<uint16_t>(20 + place % 600), static_cast<uint16_t>(20 + place / 600 % 380)));
    }
    stroke.push_back(up(10, 10));
    pen(stroke);
    EXPECT_EQ(bridge_->stop_capture(), 0);
    int32_t size = 0;
    EXPECT_EQ(bridge_->sign_data(nullptr, &size), c.expected);
    EXPECT_EQ(bridge_->signature_image(png, nullptr, &size), c.expected);
    events_.take();
  }
}

// A read blocked in the device keeps its reader past the wait of a close, which then lets it go
// (the close waits about half a second, not for the device); when the read comes back with a
// report, the support is gone. The reader is joined all the same.
TEST_F(WacomBridge, AReaderThatACloseLetGoTouchesNothingOfTheSupportAfterwards) {
  open(unit_tablet);
  wgsssim_hold_reads(1);
  start();
  // The reader has taken the report and is back in a read that no longer asks whether to stop.
  ASSERT_TRUE(called(WGSS_QUEUE_READ, 2));
  const auto closing = std::chrono::steady_clock::now();
  EXPECT_EQ(bridge_->close(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(2500));
  bridge_.reset();
  EXPECT_FALSE(vt::wacom_threads::all_joined());
  const std::vector<wgsssim_pen_sample> late{down(100, 100)};
  ASSERT_EQ(wgsssim_pen(0, late.data(), late.size(), 8), 0);
  wgsssim_hold_reads(0);
  EXPECT_EQ(wgsssim_wait_idle(5000), 0);
  EXPECT_TRUE(vt::wacom_threads::join_all(std::chrono::seconds(30)));
  // Once it has ended it has given its queue back, and the library its table.
  EXPECT_EQ(state_of().queues, 0);
  EXPECT_EQ(wgsssim_live_blocks(), 0);
  EXPECT_TRUE(events_.take().empty());
}

}  // namespace
}  // namespace wacom_test
