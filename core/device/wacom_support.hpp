// What the device facade and the pad classes ask of the Wacom STU support. The support object
// exists exactly while Wacom mode holds; the Wacom support installs the factory that makes it.
// Until a factory is installed no support object can be made, so Wacom mode never begins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "VTPadLib.h"
#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

class wacom_support {
 public:
  // Releases what the support holds: the signature-utilities object, COM use on the
  // calling thread, the Wacom function table and the loaded library.
  virtual ~wacom_support() = default;

  // Number of Wacom devices; 0 when the Wacom library is not loaded. A connected tablet that
  // has been pulled is let go first, unless a pad still holds it: then nothing is listed and
  // the answer is -1, and the tablet goes with its pad, which is told of the pull.
  virtual int32_t device_count() = 0;

  // The pull of the connected tablet as a search or an open notices it. `gone` when it was
  // pulled; then `callback` and `context` are the pad's, to be called on the caller's thread
  // with a disconnection of `index`, unless nobody holds the tablet or the pad has been told
  // already, in which case the call returns once that telling has returned.
  struct pull {
    bool gone = false;
    VTEventCallback callback = nullptr;
    void* context = nullptr;
    int32_t index = 0;
  };
  virtual pull take_pull() = 0;
  // 0 on success, also when the device of that index is already connected; -4 for an index
  // that no listed device has (the connected one is the only one while it is connected);
  // another non-zero value otherwise.
  virtual int32_t open(int32_t index) = 0;
  // 0 when a device was disconnected; non-zero otherwise, positive when none was connected.
  virtual int32_t close() = 0;

  // Whether a tablet is connected, and whether a capture runs (a reader that ended on its
  // own runs no more).
  virtual bool device_connected() const = 0;
  virtual bool capturing() const = 0;
  // Starts the reader: 0 (also when one runs), 11 without a tablet, negative when it cannot.
  virtual int32_t start_capture() = 0;
  // Ends the capture: 0 when a reader was stopped, else the tablet's result.
  virtual int32_t stop_capture() = 0;
  // Ends the capture as stop_capture does and forgets its signature.
  virtual int32_t cancel_capture() = 0;
  // Puts the signing screen on the tablet again.
  virtual int32_t setup_screen() = 0;
  // SignData of the capture: a null buffer asks for the size.
  virtual int32_t sign_data(uint8_t* buffer, int32_t* size) = 0;
  // An image file of the capture's signature, in the same two calls.
  struct image_request {
    double resolution;
    int32_t width, height, file_type, pen_width;
    uint32_t pen_color;
    int32_t options;
  };
  virtual int32_t signature_image(const image_request& request, uint8_t* buffer, int32_t* size) = 0;

  // What the tablet reported when it was opened.
  virtual int32_t pad_type() const = 0;
  virtual tstring firmware() const = 0;
  virtual int32_t display_width() const = 0;
  virtual int32_t display_height() const = 0;
  virtual int32_t report_rate() const = 0;
  // Display size over the largest sensor coordinate, per axis.
  virtual float x_factor() const = 0;
  virtual float y_factor() const = 0;

  // The pad event callback and its context (the open pad), kept instead of registering with
  // the pad driver library; two nulls remove them.
  virtual void set_event_callback(VTEventCallback callback, void* context) = 0;
};

using wacom_support_factory = std::function<std::unique_ptr<wacom_support>()>;

// Installed by the Wacom support; an empty factory removes it.
void set_wacom_support_factory(wacom_support_factory factory);

// The support object while Wacom mode holds, else null.
wacom_support* wacom_bridge_instance();

// Makes the support object unless it exists (wacom_create); false when it cannot be made.
bool wacom_create();

}  // namespace websocket::applications::vtpadserver
