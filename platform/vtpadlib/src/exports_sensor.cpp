// Sensor family: sample rate, signing rectangle, hot spots, scrolling.
#include "VTPadLib.h"
#include "api_call.h"
#include "open_pad_call.h"

using namespace vtpadsim;

namespace {

template <class Body>
int32_t on_sensor(Body&& body) {
  // Like draw in the display family: the body's result is ignored and 0 returned, so failures must
  // be thrown.
  return with_open_pad([&](virtual_pad& pad) {
    body(pad);
    return static_cast<int32_t>(ok);
  });
}

}  // namespace

extern "C" int32_t VTSensorGetSampleRateMode(void) {
  // The mode is returned directly as the result.
  return api_call("VTSensorGetSampleRateMode",
                  [] { return with_open_pad([](virtual_pad& pad) { return pad.sample_rate_mode(); }); });
}

extern "C" int32_t VTSensorSetSampleRateMode(int32_t mode) {
  return api_call(
      "VTSensorSetSampleRateMode", [&] { return on_sensor([&](virtual_pad& pad) { pad.set_sample_rate_mode(mode); }); },
      mode);
}

extern "C" int32_t VTSensorSetSignRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  // The rectangle is passed unchecked; set_sign_rect can reject it only by throwing.
  return api_call(
      "VTSensorSetSignRect",
      [&] { return on_sensor([&](virtual_pad& pad) { pad.set_sign_rect(left, top, width, height); }); }, left, top,
      width, height);
}

extern "C" int32_t VTSensorClearSignRect(void) {
  // Removes the signing rectangle set by VTSensorSetSignRect.
  return api_call("VTSensorClearSignRect", [] { return on_sensor([](virtual_pad& pad) { pad.clear_sign_rect(); }); });
}

extern "C" int32_t VTSensorSetScrollArea(int32_t left, int32_t top, int32_t width, int32_t height) {
  // The area is passed unchecked to set_scroll_area.
  return api_call(
      "VTSensorSetScrollArea",
      [&] { return on_sensor([&](virtual_pad& pad) { pad.set_scroll_area(left, top, width, height); }); }, left, top,
      width, height);
}

extern "C" int32_t VTSensorSetPenScrollingEnabled(int32_t enable) {
  // enable is passed as given; any nonzero handling is left to set_pen_scrolling.
  return api_call(
      "VTSensorSetPenScrollingEnabled", [&] { return on_sensor([&](virtual_pad& pad) { pad.set_pen_scrolling(enable); }); },
      enable);
}

extern "C" int32_t VTSensorAddHotSpot(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Type -1 marks a plain hot spot. add_hot_spot's own result, not 0, is the answer.
  return api_call(
      "VTSensorAddHotSpot",
      [&] { return with_open_pad([&](virtual_pad& pad) { return pad.add_hot_spot(left, top, width, height, -1); }); },
      left, top, width, height);
}

extern "C" int32_t VTSensorAddScrollHotSpot(int32_t left, int32_t top, int32_t width, int32_t height, int32_t type) {
  return api_call(
      "VTSensorAddScrollHotSpot",
      [&] {
        return with_open_pad([&](virtual_pad& pad) {
          // This check runs only after with_open_pad succeeds, so with no pad open its error wins
          // over a negative type.
          if (type < 0) throw error(invalid_parameter, "scroll hot-spot type");
          return pad.add_hot_spot(left, top, width, height, type);
        });
      },
      left, top, width, height, type);
}

extern "C" int32_t VTSensorSetHotspotMode(int32_t mode, int32_t hotspot_id) {
  // mode and hotspot_id are passed unchecked; an unknown id can only be rejected by throwing.
  return api_call(
      "VTSensorSetHotspotMode", [&] { return on_sensor([&](virtual_pad& pad) { pad.set_hot_spot_mode(mode, hotspot_id); }); },
      mode, hotspot_id);
}

extern "C" int32_t VTSensorClearHotSpots(void) {
  // Removes every hot spot, plain and scroll alike.
  return api_call("VTSensorClearHotSpots", [] { return on_sensor([](virtual_pad& pad) { pad.clear_hot_spots(); }); });
}
