// The device operations that the pads and the session's device requests call instead of the
// pad driver library: each goes to VTPadLib, or, in Wacom mode, to the Wacom support.
// Runs on the request thread; keeps no lock of its own.
#pragma once

#include <cstdint>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// Number of pads. When VTPadLib finds none (or fails), Wacom tablets are counted instead:
// the first one is opened and listed as the one pad, and Wacom mode begins. A pulled tablet
// that a pad still holds counts no tablet and leaves Wacom mode to that pad's removal.
int32_t device_get_count();
int32_t device_set_com_port(const tstring& ports);
// `serial` holds 16 UTF-16 units.
int32_t device_get_info(char16_t* serial, int32_t* type, int32_t index);
// `firmware` holds 16 UTF-16 units.
int32_t device_get_version(char16_t* firmware, int32_t index);
int32_t display_set_target(int32_t target);
int32_t display_set_image_from_store(int32_t store);
// The capability mask, or the library's negative code.
int32_t device_get_capabilities(int32_t index);

// True while the Wacom support object exists.
bool wacom_mode();
// Closes the Wacom device and deletes the support object; Wacom mode ends. Nothing happens
// outside Wacom mode.
void release_wacom_support();

}  // namespace websocket::applications::vtpadserver
