// Display family: image memories, drawing, text, scrolling, standby image.
#include "VTPadLib.h"
#include "api_call.h"
#include "buffer_protocol.h"
#include "image_files.h"
#include "open_pad_call.h"

using namespace vtpadsim;

namespace {

// The drawing calls answer 0 on success.
template <class Body>
int32_t draw(Body&& body) {
  // The body's own result is discarded and 0 returned, so a drawing call can fail only by
  // throwing.
  return with_open_pad([&](virtual_pad& pad) {
    body(pad.display());
    return static_cast<int32_t>(ok);
  });
}

}  // namespace

extern "C" int32_t VTDisplayGetWidth(void) {
  // The width is the result itself; any failure to reach an open pad comes back as its error code
  // instead.
  return api_call("VTDisplayGetWidth", [] { return with_open_pad([](virtual_pad& pad) { return pad.display().width(); }); });
}

extern "C" int32_t VTDisplayGetHeight(void) {
  return api_call("VTDisplayGetHeight",
                  [] { return with_open_pad([](virtual_pad& pad) { return pad.display().height(); }); });
}

extern "C" double VTDisplayGetResolution(void) {
  // The resolution comes from the pad's static spec, not from the display state.
  return api_call("VTDisplayGetResolution",
                  [] { return with_open_pad([](virtual_pad& pad) { return pad.spec().display_resolution; }); });
}

extern "C" int32_t VTDisplaySetTarget(int32_t target) {
  return api_call(
      "VTDisplaySetTarget",
      [&] {
        // set_target's own result is returned rather than 0; its second argument is false only for
        // connection type 1.
        return with_open_pad([&](virtual_pad& pad) {
          // A pad on connection type 1 has no spare stores to hand out.
          return pad.display().set_target(target, pad.spec().connection_type != 1);
        });
      },
      target);
}

// Copies the given store into the current target; an invalid store can only fail by throwing,
// since draw discards results.
extern "C" int32_t VTDisplaySetImageFromStore(int32_t store) {
  return api_call(
      "VTDisplaySetImageFromStore", [&] { return draw([&](pad_display& display) { display.copy_from_store(store); }); },
      store);
}

// Draws the bitmap at x and y on the current target.
extern "C" int32_t VTDisplaySetImage(int32_t x, int32_t y, HBITMAP bitmap) {
  return api_call(
      "VTDisplaySetImage", [&] { return draw([&](pad_display& display) { display.draw_bitmap(x, y, bitmap); }); }, x, y,
      bitmap);
}

// The null check comes before the pad check, so a null name answers -2 even with no pad open.
extern "C" int32_t VTDisplaySetFont(const char16_t* name, int32_t size, int32_t options) {
  return api_call(
      "VTDisplaySetFont",
      [&]() -> int32_t {
        if (name == nullptr) return null_pointer;
        // The font name is read up to 256 units and converted to UTF-8 before it reaches the
        // display.
        return draw([&](pad_display& display) { display.set_font(to_utf8(from_c_text(name, 256)), size, options); });
      },
      name, size, options);
}

extern "C" int32_t VTDisplaySetTextInRect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t alignment,
                                          const char16_t* text, int32_t options) {
  return api_call(
      "VTDisplaySetTextInRect",
      [&]() -> int32_t {
        if (text == nullptr) return null_pointer;
        return with_open_pad([&](virtual_pad& pad) {
          // Unlike VTDisplaySetText, this returns text_in_rect's own result instead of 0. The text
          // is read with no length limit.
          return pad.display().text_in_rect(left, top, width, height, alignment, from_c_text(text), options);
        });
      },
      left, top, width, height, alignment, text, options);
}

extern "C" int32_t VTDisplaySetText(int32_t x, int32_t y, uint32_t alignment, const char16_t* text) {
  return api_call(
      "VTDisplaySetText",
      [&]() -> int32_t {
        if (text == nullptr) return null_pointer;
        // The text is read with no length limit and drawn at one point; success is always 0.
        return draw([&](pad_display& display) { display.text_at(x, y, alignment, from_c_text(text)); });
      },
      x, y, alignment, text);
}

// Erases only the given rectangle, while VTDisplayErase clears the whole target.
extern "C" int32_t VTDisplayEraseRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  return api_call(
      "VTDisplayEraseRect",
      [&] { return draw([&](pad_display& display) { display.erase_rect(left, top, width, height); }); }, left, top,
      width, height);
}

extern "C" int32_t VTDisplayErase(void) {
  return api_call("VTDisplayErase", [] { return draw([](pad_display& display) { display.erase(); }); });
}

// Pen width and color apply to later drawing, not to what is already on the target.
extern "C" int32_t VTDisplayConfigPen(int32_t width, int32_t color) {
  return api_call(
      "VTDisplayConfigPen", [&] { return draw([&](pad_display& display) { display.config_pen(width, color); }); }, width,
      color);
}

extern "C" int32_t VTDisplaySetFontColor(int32_t color) {
  return api_call(
      "VTDisplaySetFontColor", [&] { return draw([&](pad_display& display) { display.set_font_color(color); }); },
      color);
}

// Sets the overlay rectangle; any range check is left to set_overlay, which can only throw.
extern "C" int32_t VTDisplaySetOverlayRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  return api_call(
      "VTDisplaySetOverlayRect",
      [&] { return draw([&](pad_display& display) { display.set_overlay(left, top, width, height); }); }, left, top,
      width, height);
}

extern "C" int32_t VTDisplaySetScrollPos(int32_t x, int32_t y) {
  return api_call(
      "VTDisplaySetScrollPos", [&] { return draw([&](pad_display& display) { display.set_scroll_pos(x, y); }); }, x,
      y);
}

// Both out-pointers must be non-null; neither is written when either is null.
extern "C" int32_t VTDisplayGetScrollPos(int32_t* x, int32_t* y) {
  return api_call(
      "VTDisplayGetScrollPos",
      [&]() -> int32_t {
        if (x == nullptr || y == nullptr) return null_pointer;
        // Both coordinates are written through std::tie from the returned pair, and draw makes the
        // answer 0.
        return draw([&](pad_display& display) { std::tie(*x, *y) = display.scroll_pos(); });
      },
      static_cast<const int32_t*>(x), static_cast<const int32_t*>(y));
}

// The speed is returned directly as the result.
extern "C" int32_t VTDisplayGetScrollSpeed(void) {
  return api_call("VTDisplayGetScrollSpeed",
                  [] { return with_open_pad([](virtual_pad& pad) { return pad.display().scroll_speed(); }); });
}

// Values are passed unchecked to set_scroll_speed, which can only reject them by throwing.
extern "C" int32_t VTDisplaySetScrollSpeed(int32_t speed) {
  return api_call(
      "VTDisplaySetScrollSpeed", [&] { return draw([&](pad_display& display) { display.set_scroll_speed(speed); }); },
      speed);
}

// The rotation is returned directly as the result.
extern "C" int32_t VTDisplayGetRotation(void) {
  return api_call("VTDisplayGetRotation",
                  [] { return with_open_pad([](virtual_pad& pad) { return pad.display().rotation(); }); });
}

extern "C" int32_t VTDisplaySetRotation(int32_t rotation) {
  return api_call(
      "VTDisplaySetRotation", [&] { return draw([&](pad_display& display) { display.set_rotation(rotation); }); },
      rotation);
}

// This is the width of the current target memory, which can differ from VTDisplayGetWidth.
extern "C" int32_t VTDisplayGetTargetWidth(void) {
  return api_call("VTDisplayGetTargetWidth",
                  [] { return with_open_pad([](virtual_pad& pad) { return pad.display().target_memory().width(); }); });
}

extern "C" int32_t VTDisplayGetTargetHeight(void) {
  return api_call("VTDisplayGetTargetHeight", [] {
    return with_open_pad([](virtual_pad& pad) { return pad.display().target_memory().height(); });
  });
}

// options 0 encodes memory 0 and options 1 the current target memory, in the given file type.
extern "C" int32_t VTDisplaySaveImageAsStream(uint8_t* buffer_or_null, int32_t* length, int32_t file_type,
                                              int32_t options) {
  return api_call(
      "VTDisplaySaveImageAsStream",
      [&]() -> int32_t {
        if (length == nullptr) return null_pointer;
        // The options check comes before the pad check, so a bad value answers -3 even with no pad
        // open.
        if (options != 0 && options != 1) return invalid_parameter;
        const std::vector<uint8_t> file = with_open_pad([&](virtual_pad& pad) {
          const pad_display& display = pad.display();
          // The memory is encoded while the pad is held, and the bytes are delivered only after
          // with_open_pad returns.
          return encode_memory(options == 0 ? display.memory(0) : display.target_memory(), file_type);
        });
        // deliver_bytes handles both the size query through a null buffer and the copy into a real
        // one.
        return deliver_bytes(file, buffer_or_null, length);
      },
      buffer_or_null, static_cast<const int32_t*>(length), file_type, options);
}

// Stores the bitmap as the pad's standby image.
extern "C" int32_t VTDisplaySetStandbyImage(HBITMAP bitmap) {
  return api_call(
      "VTDisplaySetStandbyImage", [&] { return draw([&](pad_display& display) { display.set_standby_image(bitmap); }); },
      bitmap);
}

extern "C" int32_t VTDisplayConfigSlideShowEx(const char16_t* slide_list, const char16_t* duration_list) {
  return api_call(
      "VTDisplayConfigSlideShowEx",
      [&]() -> int32_t {
        if (slide_list == nullptr || duration_list == nullptr) return null_pointer;
        return draw([&](pad_display& display) {
          // Each list is read up to 4096 units and handed to the display as text; their format is
          // parsed there.
          display.config_slide_show(from_c_text(slide_list, 4096), from_c_text(duration_list, 4096));
        });
      },
      slide_list, duration_list);
}

// The length is given in units here, where VTControlGetErrorString uses a size in bytes.
extern "C" int32_t VTDisplayGetStandbyId(char16_t* buffer_or_null, int32_t* length_units) {
  return api_call(
      "VTDisplayGetStandbyId",
      [&]() -> int32_t {
        if (length_units == nullptr) return null_pointer;
        // The identifier is copied out while the pad is held, then delivered outside.
        const std::u16string id = with_open_pad([](virtual_pad& pad) { return pad.display().standby_id(); });
        // No identifier answers -11 before any delivery, so a size query fails the same way.
        if (id.empty()) return no_standby_image;
        return deliver_text_units(id, buffer_or_null, length_units);
      },
      buffer_or_null, static_cast<const int32_t*>(length_units));
}
