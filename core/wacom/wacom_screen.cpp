// The signing screen on the tablet: a ready-made image with three buttons, the button areas,
// the pen area and the scale factors.
#include <vector>

#include "resource_lookup.h"
#include "wacom/wacom_bridge.hpp"
#include "wacom/wacom_records.hpp"

namespace websocket::applications::vtpadserver {

namespace {

using wacom_records::read16;

// The screens are resources of the module that carries this code.
const void* own_module() { return reinterpret_cast<const void*>(&own_module); }

// A copy of raw RCDATA resource `id`; empty when the module has none.
std::vector<uint8_t> load_raw_resource(int32_t id) {
  const auto bytes = resources::find_rcdata(own_module(), id);
  return {bytes.begin(), bytes.end()};
}

// Product ids not listed here map to 0, which setup_screen_locked takes as no screen: no image is
// loaded or written, and pad_type_ keeps whatever value it had before.
int32_t screen_resource(uint16_t product_id) {
  switch (product_id) {
    case 161: return 136;
    case 162: return 135;
    case 163: return 137;
    case 164: return 138;
    default: return 0;
  }
}

// Keeps only the low 16 bits of the value; every rectangle corner below is built through it.
uint16_t u16(int32_t v) { return static_cast<uint16_t>(v); }

}  // namespace

int32_t wacom_bridge::setup_screen() {
  std::lock_guard lock(mutex_);
  samples_.clear();  // a retry begins a new signature
  return setup_screen_locked();
}

// Expects mutex_ to be held: setup_screen takes it, and the reader thread calls this under it
// before it reads its first report.
int32_t wacom_bridge::setup_screen_locked() {
  if (tablet_ == 0) return WGSS_NOT_CONNECTED;
  // Inking is turned off and the tablet reset before its capability record is read; inking is
  // turned back on only as the very last step.
  call<wgss_tablet_byte_fn>(WGSS_TABLET_INKING, tablet_, uint8_t{0});
  call<wgss_tablet_fn>(WGSS_TABLET_RESET, tablet_);
  uint16_t product_id = 0;
  uint8_t* record = nullptr;
  if (const int32_t result = read_product_and_capability(product_id, record); result != 0) return result;
  // The handler table is emptied here and filled again by set_pen_handlers only once the whole
  // screen is set up.
  report_handlers_ = {};
  display_width_ = read16(record + 6);
  display_height_ = read16(record + 8);
  sensor_max_x_ = read16(record);
  sensor_max_y_ = read16(record + 2);
  // A zero in the record falls back to the default, here and for the resolution two lines below.
  report_rate_ = record[10] != 0 ? record[10] : 200;
  max_pressure_ = read16(record + 4);
  resolution_ = read16(record + 12) != 0 ? read16(record + 12) : 2540;
  read_firmware();

  if (product_id == 161) pad_type_ = 500;
  if (product_id == 162) pad_type_ = 300;
  if (product_id == 163) pad_type_ = 520;
  if (product_id == 164) pad_type_ = 430;
  const int32_t id = screen_resource(product_id);
  const std::vector<uint8_t> image = id != 0 ? load_raw_resource(id) : std::vector<uint8_t>{};

  rectangle pen_area{};
  set_button_areas(product_id, display_width_, display_height_, pen_area);
  call<wgss_tablet_pen_area_fn>(WGSS_TABLET_PEN_AREA, tablet_, WGSS_PEN_AREA_SIZE, pen_area.data());
  x_factor_ = wacom_records::scale_factor(display_width_, sensor_max_x_);
  y_factor_ = wacom_records::scale_factor(display_height_, sensor_max_y_);
  encoding_mode_ = encoding_mode(product_id, record[14]);
  // The record is given back only after its last field, the byte passed to encoding_mode, has been
  // used.
  release(record);

  if (!image.empty())
    call<wgss_tablet_write_image_fn>(WGSS_TABLET_WRITE_IMAGE, tablet_, encoding_mode_, image.data(),
                                     static_cast<uint32_t>(image.size()));
  set_pen_handlers();
  return call<wgss_tablet_byte_fn>(WGSS_TABLET_INKING, tablet_, uint8_t{1});
}

void wacom_bridge::set_button_areas(uint16_t product_id, int32_t w, int32_t h, rectangle& pen_area) {
  if (product_id == 162) {
    // A column on the right.
    const int32_t c = 3 * w / 4, r = h / 3;
    button_areas_[0] = {u16(c), 0, u16(w), u16(h - 2 * r)};
    button_areas_[1] = {u16(c), u16(h - 2 * r), u16(w), u16(h - r)};
    button_areas_[2] = {u16(c), u16(h - r), u16(w), u16(h)};
    pen_area = {0, 0, u16(c), u16(h)};
    return;
  }
  // A row at the bottom.
  const int32_t t = w / 3, b = 6 * h / 7;
  button_areas_[0] = {0, u16(b), u16(w - 2 * t), u16(h)};
  button_areas_[1] = {u16(w - 2 * t), u16(b), u16(2 * t), u16(h)};
  button_areas_[2] = {u16(w - t), u16(b), u16(3 * t), u16(h)};
  pen_area = {0, 0, u16(w - 1), u16(b)};
}

uint8_t wacom_bridge::encoding_mode(uint16_t product_id, uint8_t capability_byte) {
  uint8_t flags = 0;
  call<wgss_encoding_flags_fn>(WGSS_ENCODING_FLAGS, product_id, capability_byte, &flags);
  uint32_t answer = 0;
  // The tablet is asked only when either flag bit is set; bit 0x08 is tested first, so with both
  // set and a nonzero answer the mode is 0x14.
  if ((flags & 0x0C) != 0) call<wgss_tablet_u32_fn>(WGSS_TABLET_ENCODING_SUPPORT, tablet_, &answer);
  if ((flags & 0x08) != 0) return answer != 0 ? 0x14 : 0x04;
  if ((flags & 0x04) != 0) return answer != 0 ? 0x12 : 0x02;
  return 0x00;
}

}  // namespace websocket::applications::vtpadserver
