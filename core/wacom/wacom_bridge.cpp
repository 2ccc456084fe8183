// The tablet side of the Wacom support: creation, listing, opening, the capability read and
// closing.
#include "wacom/wacom_bridge.hpp"
#include "wacom/wacom_reader.hpp"
#include "wacom/wacom_records.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "protocol/trace.hpp"

namespace websocket::applications::vtpadserver {

namespace {

using wacom_records::read16;

// What the pad driver answers for a pad index outside the counted pads.
constexpr int32_t unknown_index = -4;

// The mode set at open for the tablets that take report 0x32.
uint8_t open_mode(uint16_t product_id) {
  if (product_id == 163) return 1;
  if (product_id == 164 || product_id == 165) return 3;
  return 0;
}

}  // namespace

wacom_bridge::wacom_bridge() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(CoCreateInstance(CLSID_SignatureUtilsLib, nullptr, CLSCTX_INPROC_SERVER, IID_ISignatureUtilsLib,
                              reinterpret_cast<void**>(&signature_utils_))))
    signature_utils_ = nullptr;
  load_library();
  std::lock_guard lock(mutex_);
  reset();
}

wacom_bridge::~wacom_bridge() {
  close();  // nothing to do after release_wacom_support's close; a safety net otherwise
  // A reader or watch that a close let go touches nothing of the support from here on.
  access_->withdraw();
  if (signature_utils_ != nullptr) signature_utils_->Release();
  signature_utils_ = nullptr;
  CoUninitialize();
  unload_library();
}

void wacom_bridge::reset() {
  device_list_ = nullptr;
  listed_devices_ = 0;
  tablet_ = 0;
  queue_ = 0;
  stop_event_ = false;
  capture_stopped_ = true;
  pad_type_ = 300;
  firmware_ = L"0.00";
  display_width_ = display_height_ = 0;
  sensor_max_x_ = sensor_max_y_ = 0;
  max_pressure_ = 0;
  resolution_ = 0;
  report_rate_ = 0;
  x_factor_ = y_factor_ = 0.0f;
  encoding_mode_ = 0;
  button_areas_ = {};
  pressed_button_ = 0;
  opened_index_ = -1;
  disconnect_reported_ = false;
  samples_.clear();
  event_callback_ = nullptr;
  event_context_ = nullptr;
}

int32_t wacom_bridge::device_count() {
  lock_type lock(mutex_);
  if (library_ == nullptr) return 0;
  if (tablet_gone()) {
    // Its pad goes first, and takes the support with it; letting the tablet go now would let
    // the pad's removal close the tablet listed in its place.
    if (event_callback_ != nullptr) return -1;
    // A pulled tablet is let go, so that the search neither lists nor opens it.
    lock.unlock();
    close();
    lock.lock();
  }
  // A search in Wacom mode lists again: the earlier list is given back first.
  release(device_list_);
  device_list_ = nullptr;
  uint32_t count = 0;
  call<wgss_list_devices_fn>(WGSS_LIST_DEVICES, WGSS_DEVICE_RECORD_SIZE, &count, &device_list_);
  if (device_list_ == nullptr) count = 0;
  listed_devices_ = count;
  return static_cast<int32_t>(std::min<uint32_t>(count, std::numeric_limits<int32_t>::max()));
}

wacom_support::pull wacom_bridge::take_pull() {
  {
    std::lock_guard lock(mutex_);
    if (!tablet_gone()) return {};
    if (!disconnect_reported_ && event_callback_ != nullptr) {
      disconnect_reported_ = true;
      return {true, event_callback_, event_context_, opened_index_};
    }
  }
  // The reader or the watch may be telling the pad right now; the caller goes on once it has.
  // That telling never waits for the caller's request, so the bound is only a safety net.
  if (!access_->wait_for_hand_overs(std::chrono::seconds(10)))
    utilities::trace(L"WARNING: the pull of the Wacom tablet is still being handed to its pad");
  return {true};
}

int32_t wacom_bridge::open(int32_t index) {
  std::lock_guard lock(mutex_);
  // A pad is named by its index in the list: an index the list does not have names no pad,
  // and a pad event that carried it would be taken for the open pad's.
  if (tablet_ != 0) {
    if (tablet_gone()) return WGSS_DEVICE_GONE;
    return index == opened_index_ ? 0 : unknown_index;
  }
  if (index < 0 || static_cast<uint32_t>(index) >= listed_devices_ || device_list_ == nullptr)
    return unknown_index;
  const auto* record = static_cast<const uint8_t*>(device_list_) + static_cast<std::size_t>(index) * WGSS_DEVICE_RECORD_SIZE;
  wgss_handle connection = 0;
  int32_t result = call<wgss_connect_fn>(WGSS_CONNECT, WGSS_DEVICE_RECORD_SIZE, record, 1, &connection);
  if (result != 0) return result;
  if ((result = call<wgss_tablet_create_fn>(WGSS_TABLET_CREATE, &tablet_)) != 0) {
    tablet_ = 0;
    return result;
  }
  if ((result = call<wgss_tablet_attach_fn>(WGSS_TABLET_ATTACH, tablet_, connection)) != 0) {
    // A tablet object without a connection must not count as a connected tablet.
    call<wgss_tablet_fn>(WGSS_TABLET_DESTROY, tablet_);
    tablet_ = 0;
    return result;
  }
  opened_index_ = index;
  start_presence_watch();
  uint32_t mode_report = 0;
  result = call<wgss_tablet_report_supported_fn>(WGSS_TABLET_REPORT_SUPPORTED, tablet_, uint8_t{WGSS_MODE_REPORT},
                                                  &mode_report);
  if (result == 0 && mode_report != 0) {
    uint16_t product_id = 0;
    if ((result = call<wgss_tablet_product_id_fn>(WGSS_TABLET_PRODUCT_ID, tablet_, &product_id)) != 0) return result;
    result = call<wgss_tablet_byte_fn>(WGSS_TABLET_MODE, tablet_, open_mode(product_id));
  }
  if (result == 0) read_capabilities();
  return result;
}

int32_t wacom_bridge::read_product_and_capability(uint16_t& product_id, uint8_t*& record) {
  record = nullptr;
  int32_t result = call<wgss_tablet_product_id_fn>(WGSS_TABLET_PRODUCT_ID, tablet_, &product_id);
  if (result != 0) return result;
  result = call<wgss_tablet_capability_fn>(WGSS_TABLET_CAPABILITY, tablet_, WGSS_CAPABILITY_RECORD_SIZE, &record);
  if (result != 0 || record == nullptr) {
    release(record);
    record = nullptr;
    return result != 0 ? result : WGSS_FAILED;
  }
  return 0;
}

int32_t wacom_bridge::read_firmware() {
  uint8_t* information = nullptr;
  const int32_t result =
      call<wgss_tablet_information_fn>(WGSS_TABLET_INFORMATION, tablet_, uint8_t{WGSS_INFORMATION_REPORT}, &information);
  if (information != nullptr) {
    firmware_ = std::to_wstring(information[10]) + L"." + std::to_wstring(information[11]);
    release(information);
  }
  return result;
}

int32_t wacom_bridge::read_capabilities() {
  call<wgss_tablet_fn>(WGSS_TABLET_RESET, tablet_);
  uint16_t product_id = 0;
  uint8_t* record = nullptr;
  if (const int32_t result = read_product_and_capability(product_id, record); result != 0) return result;
  display_width_ = read16(record + 6);
  display_height_ = read16(record + 8);
  report_rate_ = record[10];
  max_pressure_ = read16(record + 4);
  x_factor_ = wacom_records::scale_factor(display_width_, read16(record));
  y_factor_ = wacom_records::scale_factor(display_height_, read16(record + 2));
  release(record);
  const int32_t information = read_firmware();
  if (product_id == 161) pad_type_ = 500;
  if (product_id == 162) pad_type_ = 300;
  if (product_id == 163) pad_type_ = 520;
  return information;
}

int32_t wacom_bridge::close() {
  lock_type lock(mutex_);
  stop_presence_watch(lock);
  let_readers_go(lock);
  int32_t result = 1;
  if (tablet_ != 0) {
    call<wgss_tablet_byte_fn>(WGSS_TABLET_INKING, tablet_, uint8_t{0});
    call<wgss_tablet_fn>(WGSS_TABLET_RESET, tablet_);
    if (queue_ != 0) call<wgss_queue_release_fn>(WGSS_QUEUE_RELEASE, queue_);
    call<wgss_tablet_fn>(WGSS_TABLET_DISCONNECT, tablet_);
    result = call<wgss_tablet_fn>(WGSS_TABLET_DESTROY, tablet_);
  }
  release(device_list_);
  device_list_ = nullptr;
  reset();
  return result;
}

bool wacom_bridge::device_connected() const {
  std::lock_guard lock(mutex_);
  return tablet_ != 0;
}

bool wacom_bridge::capturing() const {
  std::lock_guard lock(mutex_);
  return reader_running();
}

int32_t wacom_bridge::pad_type() const {
  std::lock_guard lock(mutex_);
  return pad_type_;
}

tstring wacom_bridge::firmware() const {
  std::lock_guard lock(mutex_);
  return firmware_;
}

int32_t wacom_bridge::display_width() const {
  std::lock_guard lock(mutex_);
  return display_width_;
}

int32_t wacom_bridge::display_height() const {
  std::lock_guard lock(mutex_);
  return display_height_;
}

int32_t wacom_bridge::report_rate() const {
  std::lock_guard lock(mutex_);
  return report_rate_;
}

float wacom_bridge::x_factor() const {
  std::lock_guard lock(mutex_);
  return x_factor_;
}

float wacom_bridge::y_factor() const {
  std::lock_guard lock(mutex_);
  return y_factor_;
}

void wacom_bridge::set_event_callback(VTEventCallback callback, void* context) {
  std::lock_guard lock(mutex_);
  event_callback_ = callback;
  event_context_ = context;
  // A pull the watch noticed before any pad held the tablet is told to this one.
  if (callback != nullptr && presence_ != nullptr) presence_->nudge();
}

std::array<wacom_bridge::rectangle, 3> wacom_bridge::button_areas() const {
  std::lock_guard lock(mutex_);
  return button_areas_;
}

void install_wacom_bridge() {
  set_wacom_support_factory([] { return std::make_unique<wacom_bridge>(); });
}

}  // namespace websocket::applications::vtpadserver
