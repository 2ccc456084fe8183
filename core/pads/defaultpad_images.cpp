// The pad-display images: found in the module's resources, decoded once per pad, drawn
// on the display and made into button hot spots.
#include "bitmap_handle.h"
#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "image_codec.h"
#include "pads/defaultpad.hpp"
#include "protocol/trace.hpp"
#include "resource_lookup.h"

namespace websocket::applications::vtpadserver {
namespace {

constexpr uint32_t white = 0x00FFFFFF;

// Image ids by group (A to E) and kind, in the order of defaultpad::bitmap_kind.
constexpr int32_t group_bitmaps[5][7] = {
    {111, 121, 103, 109, 106, 125, 130},
    {110, 122, 102, 108, 105, 126, 131},
    {113, 123, 116, 115, 114, 127, 132},
    {117, 124, 120, 119, 118, 128, 133},
    {112, 112, 101, 107, 104, 129, 134},
};

// Deletes the handle on every path out.
struct hbitmap_owner {
  HBITMAP handle;
  ~hbitmap_owner() {
    if (handle != nullptr) imaging::delete_bitmap(handle);
  }
};

// The images are resources of the module that carries this code: the program in the server,
// the control library in the control, which is the module the session's holder names.
const void* own_module() { return reinterpret_cast<const void*>(&own_module); }

}  // namespace

void defaultpad::load_pad_bitmaps() {
  const void* module = own_module();
  for (int32_t i = 0; i < bitmap_count; ++i) {
    const auto bytes = resources::find_rcdata(module, first_bitmap_id + i);
    // A missing resource leaves the slot empty; one that does not decode is kept.
    bitmaps_[i] = bytes.empty() ? nullptr : std::make_unique<pad_bitmap>(bytes);
  }
}

void defaultpad::release_pad_bitmaps() {
  for (auto& slot : bitmaps_) slot.reset();
  utilities::trace(L"pad bitmaps have been released", trace_label_);
}

const pad_bitmap* defaultpad::bitmap(int32_t id) const {
  if (id < first_bitmap_id || id >= first_bitmap_id + bitmap_count) return nullptr;
  return bitmaps_[static_cast<std::size_t>(id - first_bitmap_id)].get();
}

int32_t defaultpad::pad_bitmap_id(bitmap_kind kind) const {
  const char group = pad_group(pad_type_);
  if (group == 0) return 0;
  return group_bitmaps[group - 'A'][static_cast<int>(kind)];
}

int32_t defaultpad::draw_pad_bitmap(int32_t id, int32_t x, int32_t y) {
  const pad_bitmap* image = bitmap(id);
  if (image == nullptr) return -1;
  hbitmap_owner handle{image->to_hbitmap(white)};
  if (handle.handle == nullptr) return -1;
  return wacom_mode() ? 0 : VTDisplaySetImage(x, y, handle.handle);
}

int32_t defaultpad::add_button_hot_spot(int32_t id, int32_t x, int32_t y, int32_t& hot_spot) {
  const pad_bitmap* image = bitmap(id);
  if (image == nullptr) return -1;
  hbitmap_owner handle{image->to_hbitmap(white)};
  if (handle.handle == nullptr) return -1;
  const bool wacom = wacom_mode();
  int32_t result = wacom ? 0 : VTDisplaySetImage(x, y, handle.handle);
  if (result < 0) return result;
  result = wacom ? 0 : VTSensorAddHotSpot(x, y, image->width(), image->height());
  if (result >= 0) hot_spot = result;
  return result;
}

int32_t defaultpad::clear_sign_area() {
  const bool wacom = wacom_mode();
  int32_t result = wacom ? 0 : VTSensorClearSignRect();
  if (result < 0) return result;
  result = wacom ? 0 : VTSensorClearHotSpots();
  if (result < 0) return result;
  std::lock_guard lock(screen_mutex_);
  ok_hot_spot_ = cancel_hot_spot_ = retry_hot_spot_ = -1;
  selection_confirm_hot_spot_ = selection_cancel_hot_spot_ = -1;
  checkboxes_.clear();
  return result;
}

void defaultpad::get_image_hbitmap(std::span<const uint8_t> bytes, HBITMAP& bitmap) {
  const auto fail = [](const wchar_t* cause) { utilities::trace(L"get_image_hbitmap: error_cause=", cause); };
  if (bytes.empty()) {
    fail(L"data is empty");
    return;
  }
  // Decoded straight into the handle: an image of the most pixels costs its pixels once.
  imaging::bitmap_failure failure = imaging::bitmap_failure::none;
  bitmap = imaging::bitmap_over_background(bytes, white, failure);
  if (failure == imaging::bitmap_failure::no_image) fail(L"pBmp is NULL");
  if (failure == imaging::bitmap_failure::no_memory) fail(L"hbitmap is NULL");
}

}  // namespace websocket::applications::vtpadserver
