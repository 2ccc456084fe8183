// Signature family: the capture state machine and what a capture yields.
#include <algorithm>

#include "VTPadLib.h"
#include "api_call.h"
#include "buffer_protocol.h"
#include "open_pad_call.h"
#include "signature_image_memo.h"
#include "signature_output.h"

using namespace vtpadsim;

namespace {

// Values of the options argument of VTSignatureGetBounds: sensor coordinates, or the same bounds
// scaled to display pixels.
enum bounds_units : int32_t { bounds_sensor = 0, bounds_display = 1 };

template <class Body>
int32_t on_capture(Body&& body) {
  auto& sim = simulator::instance();
  // The simulator lock is held while open_pad is looked up and the transition runs, so state and
  // replay change together.
  auto guard = sim.lock();
  body(sim, sim.open_pad());
  // The body returns nothing, so success is always 0 and failures come only as thrown errors.
  return ok;
}

}  // namespace

extern "C" int32_t VTSignatureStart(void) {
  // Starting goes through the simulator, which starts capture replay, rather than through the pad
  // directly.
  return api_call("VTSignatureStart", [] { return on_capture([](simulator& sim, virtual_pad&) { sim.start_capture(); }); });
}

extern "C" int32_t VTSignatureStop(void) {
  return api_call("VTSignatureStop", [] {
    return on_capture([](simulator& sim, virtual_pad& pad) {
      // The pad's state changes first, then replay ends; stop, confirm and cancel all keep this
      // order.
      pad.stop_capture();
      sim.end_capture_replay();
    });
  });
}

extern "C" int32_t VTSignatureConfirm(void) {
  return api_call("VTSignatureConfirm", [] {
    return on_capture([](simulator& sim, virtual_pad& pad) {
      pad.confirm_capture();
      sim.end_capture_replay();
    });
  });
}

extern "C" int32_t VTSignatureRetry(void) {
  return api_call("VTSignatureRetry", [] {
    return on_capture([](simulator& sim, virtual_pad& pad) {
      // The pad is reset to capture again before replay restarts from the beginning.
      pad.retry_capture();
      // A retried capture is a new capture: the sample signature is replayed again.
      sim.start_capture();
    });
  });
}

extern "C" int32_t VTSignatureCancel(int32_t erase) {
  return api_call(
      "VTSignatureCancel",
      [&] {
        return on_capture([&](simulator& sim, virtual_pad& pad) {
          // erase is passed on to the pad's cancel; replay ends either way.
          pad.cancel_capture(erase);
          sim.end_capture_replay();
        });
      },
      erase);
}

extern "C" int32_t VTSignatureGetState(void) {
  // The capture state enum is returned as its integer value.
  return api_call("VTSignatureGetState",
                  [] { return with_open_pad([](virtual_pad& pad) { return static_cast<int32_t>(pad.state()); }); });
}

extern "C" int32_t VTSignatureGetBounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, int32_t options) {
  return api_call(
      "VTSignatureGetBounds",
      [&]() -> int32_t {
        // All four out-pointers are checked before options and the pad, and none is written on any
        // failure.
        if (left == nullptr || top == nullptr || right == nullptr || bottom == nullptr) return null_pointer;
        if (options != bounds_sensor && options != bounds_display) return invalid_parameter;
        return with_open_pad([&](virtual_pad& pad) -> int32_t {
          bool any = false;
          int32_t l = 0, t = 0, r = 0, b = 0;
          for (const auto& point : pad.points()) {
            // Points with pressure 0 or below are pen-up samples and do not widen the bounds.
            if (point.pressure <= 0) continue;
            // The first drawn point seeds all four edges. For example, drawn points (10,5) and
            // (7,12) give left 7, top 5, right 10, bottom 12.
            l = any ? std::min(l, point.x) : point.x;
            t = any ? std::min(t, point.y) : point.y;
            r = any ? std::max(r, point.x) : point.x;
            b = any ? std::max(b, point.y) : point.y;
            any = true;
          }
          // No drawn point at all answers -85 and leaves the outputs unwritten.
          if (!any) return no_signature_data;
          // Scaling is applied to each finished edge, after the minimum and maximum are found in
          // sensor units.
          if (options == bounds_display) {
            l = pad.scale_to_display(l);
            t = pad.scale_to_display(t);
            r = pad.scale_to_display(r);
            b = pad.scale_to_display(b);
          }
          *left = l;
          *top = t;
          *right = r;
          *bottom = b;
          return ok;
        });
      },
      static_cast<const int32_t*>(left), static_cast<const int32_t*>(top), static_cast<const int32_t*>(right),
      static_cast<const int32_t*>(bottom), options);
}

extern "C" int32_t VTSignatureGetSignData(uint8_t* buffer_or_null, int32_t* size) {
  return api_call(
      "VTSignatureGetSignData",
      [&]() -> int32_t {
        if (size == nullptr) return null_pointer;
        const std::vector<uint8_t> data = with_open_pad([](virtual_pad& pad) {
          // Without an available signature the data is empty, which is delivered as a length of 0.
          return pad.signature_available() ? build_sign_data(pad) : std::vector<uint8_t>{};
        });
        return deliver_bytes(data, buffer_or_null, size);
      },
      buffer_or_null, static_cast<const int32_t*>(size));
}

extern "C" int32_t VTSignatureSaveAsStreamEx(uint8_t* buffer_or_null, int32_t* size, int32_t resolution, int32_t width,
                                             int32_t height, int32_t file_type, int32_t pen_width, int32_t pen_color,
                                             int32_t options) {
  return api_call(
      "VTSignatureSaveAsStreamEx",
      [&]() -> int32_t {
        if (size == nullptr) return null_pointer;
        // All image parameters are gathered into one request, so the memo can tell whether a later
        // call asks for the same image.
        const image_request request{resolution, width, height, file_type, pen_width, pen_color, options};
        // Under the pad's lock, which also guards the image kept between the two calls.
        static signature_image_memo memo;
        // The memo is a single static shared by all pads; the open-pad lock serializes its use.
        return with_open_pad([&](virtual_pad& pad) -> int32_t {
          // No available signature delivers an empty result, with no call to the memo.
          if (!pad.signature_available()) return deliver_bytes({}, buffer_or_null, size);
          // A size query goes through the memo, so the following call with a buffer can get bytes
          // of exactly the announced size.
          if (buffer_or_null == nullptr) return deliver_bytes(memo.for_size_query(capture_of(pad), request), nullptr, size);
          // For the same request, for_bytes pairs with the preceding size query; the encoding
          // itself happens in the memo.
          return deliver_bytes(memo.for_bytes(capture_of(pad), request), buffer_or_null, size);
        });
      },
      buffer_or_null, static_cast<const int32_t*>(size), resolution, width, height, file_type, pen_width, pen_color,
      options);
}

// Any value is scaled from sensor to display units with the open pad's scale, and the result is
// returned directly.
extern "C" int32_t VTSignatureScaleToDisplay(int32_t value) {
  return api_call(
      "VTSignatureScaleToDisplay", [&] { return with_open_pad([&](virtual_pad& pad) { return pad.scale_to_display(value); }); },
      value);
}
