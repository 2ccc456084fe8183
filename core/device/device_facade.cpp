#include "device/device_facade.hpp"

#include <algorithm>
#include <string>

#include "VTPadLib.h"
#include "device/wacom_support.hpp"
#include "session/pad_event_gate.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace detail {
void destroy_wacom_support();
}

namespace {

constexpr std::size_t text_buffer_units = 16;

void copy_text(const std::u16string& text, char16_t* buffer) {
  if (buffer == nullptr) return;
  const std::size_t n = std::min(text.size(), text_buffer_units - 1);
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = u'\0';
}

}  // namespace

bool wacom_mode() { return wacom_bridge_instance() != nullptr; }

int32_t device_get_count() {
  const int32_t n = VTDeviceGetCount();
  if (n > 0) return n;
  if (!wacom_create()) return n;
  wacom_support* wacom = wacom_bridge_instance();
  const int32_t tablets = wacom->device_count();
  if (tablets > 0) {
    wacom->open(0);  // listed as the one pad and open from here on, whatever it says
    return 1;
  }
  // A pulled tablet that a pad still holds stays with the support, which goes with that pad.
  if (tablets < 0) return 0;
  release_wacom_support();
  return tablets;
}

int32_t device_set_com_port(const tstring& ports) {
  if (wacom_mode()) return 0;
  return VTDeviceSetComPort(utilities::to_utf16(ports).c_str());
}

int32_t device_get_info(char16_t* serial, int32_t* type, int32_t index) {
  if (wacom_support* wacom = wacom_bridge_instance()) {
    copy_text(u"0000000000", serial);
    if (type != nullptr) *type = wacom->pad_type();
    return 0;
  }
  return VTDeviceGetInfo(serial, type, index);
}

int32_t device_get_version(char16_t* firmware, int32_t index) {
  if (wacom_support* wacom = wacom_bridge_instance()) {
    copy_text(utilities::to_utf16(wacom->firmware()), firmware);
    return 0;
  }
  return VTDeviceGetVersion(firmware, index);
}

int32_t display_set_target(int32_t target) { return wacom_mode() ? 0 : VTDisplaySetTarget(target); }

int32_t display_set_image_from_store(int32_t store) {
  return wacom_mode() ? 0 : VTDisplaySetImageFromStore(store);
}

int32_t device_get_capabilities(int32_t index) { return wacom_mode() ? 0 : VTDeviceGetCapabilities(index); }

void release_wacom_support() {
  wacom_support* wacom = wacom_bridge_instance();
  if (wacom == nullptr) return;
  wacom->close();
  // A pad event running on another thread may be reading the tablet's scale factors; the
  // pad itself stays, so its events wait rather than being turned away.
  pad_event_gate::closed_scope no_events(nullptr);
  detail::destroy_wacom_support();
}

}  // namespace websocket::applications::vtpadserver
