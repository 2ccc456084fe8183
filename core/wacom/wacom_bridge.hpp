// The Wacom STU support: drives the first Wacom tablet through the Wacom library, loaded at
// run time, as if it were a pad of the pad driver library. Exactly one exists while Wacom
// mode holds (see device/wacom_support.hpp).
//
// Requests come from the session's request thread; a capture's reader thread reads the
// tablet's reports, runs the pen handlers and hands pad events to the stored callback. The
// library and the support's state are used under one mutex, which is never held while a
// read waits, while an event is delivered or while a reader is awaited. A pad event may close
// the support on the reader's own thread (a pulled tablet removes its pad): nothing then waits
// for that reader, which ends by itself once the event returns. Every thread the support starts
// is joined by the support, or, when the support cannot wait for it, by the keeper of
// wacom_threads.hpp.
//
// A pull of the connected tablet reaches the pad that holds it once, from whoever notices it
// first: the capture's reader, the presence watch, or a search or open (take_pull). A pull that
// comes before any pad holds the tablet waits, in the watch, for one to do so.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com/signature_com_interfaces.h"
#include "device/wacom_support.hpp"
#include "wacom/wacom_access.hpp"
#include "wgssSTU.h"

namespace websocket::applications::vtpadserver {

class wacom_bridge final : public wacom_support {
 public:
  // COM use on this thread, the SignatureUtilsLib object, the library; never fails.
  wacom_bridge();
  ~wacom_bridge() override;
  wacom_bridge(const wacom_bridge&) = delete;
  wacom_bridge& operator=(const wacom_bridge&) = delete;

  int32_t device_count() override;
  pull take_pull() override;
  int32_t open(int32_t index) override;
  int32_t close() override;
  bool device_connected() const override;
  bool capturing() const override;
  int32_t start_capture() override;
  int32_t stop_capture() override;
  int32_t cancel_capture() override;
  int32_t setup_screen() override;
  int32_t sign_data(uint8_t* buffer, int32_t* size) override;
  int32_t signature_image(const image_request& request, uint8_t* buffer, int32_t* size) override;
  int32_t pad_type() const override;
  tstring firmware() const override;
  int32_t display_width() const override;
  int32_t display_height() const override;
  int32_t report_rate() const override;
  float x_factor() const override;
  float y_factor() const override;
  void set_event_callback(VTEventCallback callback, void* context) override;

  bool library_loaded() const { return library_ != nullptr; }
  ISignatureUtilsLib* signature_utils() const { return signature_utils_; }

  // The button rectangles (left, top, right, bottom) and the pen area of the signing screen.
  using rectangle = std::array<uint16_t, 4>;
  std::array<rectangle, 3> button_areas() const;

 private:
  struct reader_run;
  struct pending_event {
    uint32_t type;
    std::array<int32_t, 4> data;
    int32_t size;
  };
  using lock_type = std::unique_lock<std::mutex>;
  // Raw pen x, y (sensor units), pressure (sensor units) and time (ms) of one point.
  using sample = std::array<int32_t, 4>;

  // The library (wacom_library.cpp).
  bool load_library();
  void unload_library();
  template <class Fn, class... Args>
  int32_t call(uint32_t offset, Args... args) const {
    auto entry = function_table_ == nullptr ? nullptr : reinterpret_cast<Fn>(function_table_[WGSS_SLOT(offset)]);
    return entry == nullptr ? WGSS_FAILED : entry(args...);
  }
  void release(void* block) const;

  // Tablet side, under mutex_ (wacom_bridge.cpp, wacom_screen.cpp).
  void reset();
  int32_t read_capabilities();
  int32_t read_product_and_capability(uint16_t& product_id, uint8_t*& record);
  int32_t read_firmware();
  int32_t setup_screen_locked();
  void set_button_areas(uint16_t product_id, int32_t width, int32_t height, rectangle& pen_area);
  uint8_t encoding_mode(uint16_t product_id, uint8_t capability_byte);

  // Capture side (wacom_capture.cpp, wacom_pen.cpp).
  using clock = std::chrono::steady_clock;
  bool reader_running() const;
  // Tells the capture's reader to stop and waits for it until `deadline`; true when one ran.
  bool stop_reader(lock_type& lock, clock::time_point deadline);
  // Joins the readers told to stop earlier that end by `deadline`; with `let_go`, the others are
  // let go (they touch nothing of the support any more and are joined by the thread keeper).
  void reap_readers(lock_type& lock, clock::time_point deadline, bool let_go);
  // A close's end of the readers: the running one and those told to stop earlier share one wait,
  // as long as a stop's, and whichever has not ended then is let go.
  void let_readers_go(lock_type& lock);
  // The threads' own functions touch the support only through `bridge` and under a use of
  // their access object: a thread that a close let go may outlive the support.
  static void read_loop(const std::shared_ptr<reader_run>& run);
  static void deliver(reader_run& run);
  // Hands one event to the pad, unless the support is going or the thread was told to stop.
  static void deliver_one(wacom_bridge* bridge, wacom_access& access, const std::atomic<bool>& stop, uint32_t type,
                          const void* data, int32_t size);

  // Whether the tablet is still there (wacom_presence.cpp).
  struct presence_watch;
  bool tablet_gone() const;
  // Hands the pull to the pad once; false while no pad holds the tablet to hear of it.
  static bool deliver_disconnect(wacom_bridge* bridge, wacom_access& access, const std::atomic<bool>& stop,
                                 int32_t pad_index);
  void start_presence_watch();
  void stop_presence_watch(lock_type& lock);
  static void watch_presence(const std::shared_ptr<presence_watch>& watch);
  void set_pen_handlers();
  static int32_t pen_handler_8(void* context, uint32_t size, const uint8_t* record);
  static int32_t pen_handler_10(void* context, uint32_t size, const uint8_t* record);
  static int32_t read_predicate(void* context);
  int32_t pen(int handler, uint32_t size, const uint8_t* record);
  int32_t hit_button(int32_t x, int32_t y) const;
  void track_button(int32_t button, bool pen_down);

  // Signature data and image (wacom_sign_data.cpp): the utilities object filled with the
  // capture's points and the tablet's properties, then one of its byte-array methods.
  template <class Make>
  int32_t signature_bytes(Make make, uint8_t* buffer, int32_t* size);

  // wacom_bridge members.
  void* device_list_ = nullptr;
  ISignatureUtilsLib* signature_utils_ = nullptr;

  // The process-wide Wacom state.
  void* library_ = nullptr;
  void** function_table_ = nullptr;
  wgss_free_fn free_ = nullptr;

  mutable std::mutex mutex_;
  uint32_t listed_devices_ = 0;
  wgss_handle tablet_ = 0;
  wgss_handle queue_ = 0;
  std::array<wgss_report_handler, WGSS_HANDLER_TABLE_SLOTS> report_handlers_{};
  bool stop_event_ = false;
  std::shared_ptr<reader_run> reader_;
  // Readers told to stop that had not ended in time; joined once they have.
  std::vector<std::shared_ptr<reader_run>> stopping_;
  bool capture_stopped_ = true;
  int32_t pad_type_ = 300;
  tstring firmware_ = L"0.00";
  int32_t display_width_ = 0, display_height_ = 0;
  int32_t sensor_max_x_ = 0, sensor_max_y_ = 0;
  int32_t max_pressure_ = 0;
  int32_t resolution_ = 0;
  int32_t report_rate_ = 0;
  float x_factor_ = 0.0f, y_factor_ = 0.0f;
  uint8_t encoding_mode_ = 0;
  std::array<rectangle, 3> button_areas_{};
  int32_t pressed_button_ = 0;
  // Where the open tablet is in the device list: the pad index it is listed under.
  int32_t opened_index_ = -1;
  // The points of the current capture, as the page received them; a start or a retry begins
  // a new set.
  std::vector<sample> samples_;
  // Unloads the library once its last holder lets go: the support, or a reader that a close
  // let go, which may still be inside the library.
  std::shared_ptr<void> loaded_library_;
  // Shared with the support's threads, which may outlive it.
  std::shared_ptr<wacom_access> access_ = std::make_shared<wacom_access>();
  std::shared_ptr<presence_watch> presence_;
  // The pull of the connected tablet has been handed to its pad, or is being handed.
  bool disconnect_reported_ = false;
  VTEventCallback event_callback_ = nullptr;
  void* event_context_ = nullptr;
  std::array<int32_t, 2> previous_pressure_{0, 0};  // not reset: one per pen handler
};

// Installs the factory that makes the support object.
void install_wacom_bridge();

}  // namespace websocket::applications::vtpadserver
