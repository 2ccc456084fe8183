/*
 * Builds a default-mode pad from an index the driver or the Wacom support has opened. It reads the
 * pad type, firmware version, display size, resolution and sample-rate mode from the Wacom support
 * when wacom_bridge_instance returns one, and from the driver otherwise. Failures are only traced,
 * and the results stay in the members. The pad type's group picks the title-bar height and the
 * starting font size, and the dialog area is the display less that bar. Construction ends by
 * registering pad_event_callback for this pad; the destructor closes the device and frees the
 * images, swallowing any exception.
 */
#include "pads/defaultpad.hpp"

#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"
#include "pads/pad_events.hpp"
#include "protocol/trace.hpp"

namespace websocket::applications::vtpadserver {

char pad_group(int32_t pad_type) {
  switch (pad_type) {
    case 1: case 2: return 'A';
    case 11: case 12: return 'B';
    case 15: case 16: return 'C';
    case 21: case 22: case 23: return 'D';
    case 31: case 32: case 33: return 'E';
    default: return 0;
  }
}

namespace {

// The font size of a group's default signing layout, which the selection dialog also
// starts from until its first font search.
int32_t default_font_size(char group) {
  // A group's full size, 20 for A and 40 for B to E, is the same scale that read_text_layout
  // applies to a block's percentage.
  if (group == 0) return 12;
  return group == 'A' ? 20 : 40;
}

// An unknown mode comes back as itself, so a negative error code from the sensor ends up in
// sampling_rate_.
int32_t sampling_rate_of_mode(int32_t mode) {
  switch (mode) {
    case 0: return 125;
    case 1: return 250;
    case 2: return 500;
    case 3: return 280;
    default:
      utilities::trace(L"WARNING: Sample rate mode is UNKNOWN in defaultpad constructor");
      return mode;
  }
}

}  // namespace

defaultpad::defaultpad(session* owner, int32_t index, json_interface_versioning* versioning)
    : pad(owner, index, versioning) {
  layout_targets_.fill(-1);
  load_pad_bitmaps();
  wacom_support* wacom = wacom_bridge_instance();

  // The serial number is read into a local and then dropped.
  char16_t serial[16] = {};
  if (device_get_info(serial, &pad_type_, index_) < 0)
    utilities::trace(L"DeviceGetInfo() failed in defaultpad constructor", trace_label_);
  if (device_get_version(firmware_version_.data(), index_) < 0)
    utilities::trace(L"DeviceGetVersion() failed in defaultpad constructor", trace_label_);
  // The last element is set to zero so the version ends in a terminator even when all 16 slots
  // were filled.
  firmware_version_.back() = u'\0';

  display_width_ = wacom ? wacom->display_width() : VTDisplayGetWidth();
  display_height_ = wacom ? wacom->display_height() : VTDisplayGetHeight();
  if (display_width_ < 0) utilities::trace(L"DisplayGetWidth() failed in defaultpad constructor", trace_label_);
  if (display_height_ < 0) utilities::trace(L"DisplayGetHeight() failed in defaultpad constructor", trace_label_);

  const char group = pad_group(pad_type_);
  dialog_width_ = display_width_;
  if (group == 0) {
    utilities::trace(L"WARNING: pad type is UNKNOWN in defaultpad constructor", trace_label_);
    dialog_height_ = display_height_;
  } else {
    // The images must already be loaded here, because for group E the bar height is the height of
    // image 112.
    dialog_height_ = display_height_ - title_bar_height();
  }
  selection_font_size_ = default_font_size(group);

  // With the Wacom support the resolution is 0.0 and the driver is not asked.
  display_resolution_ = wacom ? 0.0 : VTDisplayGetResolution();
  if (display_resolution_ < 0)
    utilities::trace(L"DisplayGetResolution() failed in defaultpad constructor", trace_label_);

  const int32_t mode = wacom ? wacom->report_rate() : VTSensorGetSampleRateMode();
  if (mode < 0) utilities::trace(L"SensorGetSampleRateMode() failed in defaultpad constructor", trace_label_);
  sampling_rate_ = sampling_rate_of_mode(mode);

  start_events();
  if (wacom)
    wacom->set_event_callback(pad_event_callback, this);
  else
    VTControlSetCallback(pad_event_callback, this);
  writing_to_client_allowed = true;
}

int32_t defaultpad::title_bar_height() const {
  switch (pad_group(pad_type_)) {
    case 'A': return 40;
    case 'B': case 'C': case 'D': return 56;
    case 'E': {
      // If image 112 did not load, the bar height is 0 and the dialog keeps the full display
      // height.
      const pad_bitmap* strip = bitmap(112);
      return strip != nullptr ? strip->height() : 0;
    }
    default: return 0;
  }
}

defaultpad::~defaultpad() {
  try {
    detach_and_close(L"DeviceClose() failed in defaultpad destructor");
    release_pad_bitmaps();
  } catch (...) {
    // A destructor finishes whatever a trace does.
  }
}

}  // namespace websocket::applications::vtpadserver
