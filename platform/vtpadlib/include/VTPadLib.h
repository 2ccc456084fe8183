/* The pad driver library as the protocol core calls it: 65 functions in six families.
   Every result is a signed 32-bit code: negative is an error that reaches the page unchanged,
   non-negative is success or the value asked for. Texts are UTF-16 (char16_t) and are written
   with their terminating zero into the caller's buffer. Pads are named by their 0-based index
   among the pads that the last VTDeviceGetCount counted. */
#ifndef VTPAD_VTPADLIB_H
#define VTPAD_VTPADLIB_H

#include <stdint.h>

#include "win_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VTPADLIB_API __attribute__((visibility("default")))
#else
#define VTPADLIB_API
#endif

/* Event types delivered to the callback. */
enum {
  VT_EVENT_DISCONNECT = 0, /* data: int32 pad index */
  VT_EVENT_HOTSPOT = 1,    /* data: int32 hot-spot id */
  VT_EVENT_RESERVED = 2,   /* ignored by the core */
  VT_EVENT_SCROLL = 3,     /* data: int32 x, int32 y */
  VT_EVENT_POINT = 4       /* data: int32 x, y, pressure, time (16 bytes) */
};

typedef void (*VTEventCallback)(uint32_t type, const void* data, int32_t size_bytes, void* context);

/* Control (4) */
VTPADLIB_API int32_t VTControlExit(void);
VTPADLIB_API int32_t VTControlGetErrorString(char16_t* buffer_or_null, int32_t* size_bytes, int32_t code);
VTPADLIB_API int32_t VTControlSetAppName(const char16_t* name);
VTPADLIB_API int32_t VTControlSetCallback(VTEventCallback callback, void* context);

/* Device (10) */
VTPADLIB_API int32_t VTDeviceSetComPort(const char16_t* ports);
VTPADLIB_API int32_t VTDeviceGetCount(void);
VTPADLIB_API int32_t VTDeviceGetComPort(int32_t index);
VTPADLIB_API int32_t VTDeviceGetIPAddress(char16_t* ip /* 32 units */, int32_t index);
VTPADLIB_API int32_t VTDeviceGetConnectionType(int32_t index);
VTPADLIB_API int32_t VTDeviceGetInfo(char16_t* serial /* 16 units */, int32_t* type, int32_t index);
VTPADLIB_API int32_t VTDeviceGetVersion(char16_t* firmware /* 16 units */, int32_t index);
VTPADLIB_API int32_t VTDeviceGetCapabilities(int32_t index);
VTPADLIB_API int32_t VTDeviceOpen(int32_t index, int32_t erase_display);
VTPADLIB_API int32_t VTDeviceClose(int32_t index);

/* Display (26) */
VTPADLIB_API int32_t VTDisplayGetWidth(void);
VTPADLIB_API int32_t VTDisplayGetHeight(void);
VTPADLIB_API double VTDisplayGetResolution(void);
VTPADLIB_API int32_t VTDisplaySetTarget(int32_t target);
VTPADLIB_API int32_t VTDisplaySetImageFromStore(int32_t store);
VTPADLIB_API int32_t VTDisplaySetImage(int32_t x, int32_t y, HBITMAP bitmap);
VTPADLIB_API int32_t VTDisplaySetFont(const char16_t* name, int32_t size, int32_t options);
VTPADLIB_API int32_t VTDisplaySetTextInRect(int32_t left, int32_t top, int32_t width, int32_t height,
                                            uint32_t alignment, const char16_t* text, int32_t options);
VTPADLIB_API int32_t VTDisplaySetText(int32_t x, int32_t y, uint32_t alignment, const char16_t* text);
VTPADLIB_API int32_t VTDisplayEraseRect(int32_t left, int32_t top, int32_t width, int32_t height);
VTPADLIB_API int32_t VTDisplayErase(void);
VTPADLIB_API int32_t VTDisplayConfigPen(int32_t width, int32_t color);
VTPADLIB_API int32_t VTDisplaySetFontColor(int32_t color);
VTPADLIB_API int32_t VTDisplaySetOverlayRect(int32_t left, int32_t top, int32_t width, int32_t height);
VTPADLIB_API int32_t VTDisplaySetScrollPos(int32_t x, int32_t y);
VTPADLIB_API int32_t VTDisplayGetScrollPos(int32_t* x, int32_t* y);
VTPADLIB_API int32_t VTDisplayGetScrollSpeed(void);
VTPADLIB_API int32_t VTDisplaySetScrollSpeed(int32_t speed);
VTPADLIB_API int32_t VTDisplayGetRotation(void);
VTPADLIB_API int32_t VTDisplaySetRotation(int32_t rotation);
VTPADLIB_API int32_t VTDisplayGetTargetWidth(void);
VTPADLIB_API int32_t VTDisplayGetTargetHeight(void);
VTPADLIB_API int32_t VTDisplaySaveImageAsStream(uint8_t* buffer_or_null, int32_t* length, int32_t file_type,
                                                int32_t options);
VTPADLIB_API int32_t VTDisplaySetStandbyImage(HBITMAP bitmap);
VTPADLIB_API int32_t VTDisplayConfigSlideShowEx(const char16_t* slide_list, const char16_t* duration_list);
VTPADLIB_API int32_t VTDisplayGetStandbyId(char16_t* buffer_or_null, int32_t* length_units);

/* Sensor (10) */
VTPADLIB_API int32_t VTSensorGetSampleRateMode(void);
VTPADLIB_API int32_t VTSensorSetSampleRateMode(int32_t mode);
VTPADLIB_API int32_t VTSensorSetSignRect(int32_t left, int32_t top, int32_t width, int32_t height);
VTPADLIB_API int32_t VTSensorClearSignRect(void);
VTPADLIB_API int32_t VTSensorSetScrollArea(int32_t left, int32_t top, int32_t width, int32_t height);
VTPADLIB_API int32_t VTSensorSetPenScrollingEnabled(int32_t enable);
VTPADLIB_API int32_t VTSensorAddHotSpot(int32_t left, int32_t top, int32_t width, int32_t height);
VTPADLIB_API int32_t VTSensorAddScrollHotSpot(int32_t left, int32_t top, int32_t width, int32_t height,
                                              int32_t type);
VTPADLIB_API int32_t VTSensorSetHotspotMode(int32_t mode, int32_t hotspot_id);
VTPADLIB_API int32_t VTSensorClearHotSpots(void);

/* Signature (10) */
VTPADLIB_API int32_t VTSignatureStart(void);
VTPADLIB_API int32_t VTSignatureStop(void);
VTPADLIB_API int32_t VTSignatureConfirm(void);
VTPADLIB_API int32_t VTSignatureRetry(void);
VTPADLIB_API int32_t VTSignatureCancel(int32_t erase);
VTPADLIB_API int32_t VTSignatureGetState(void);
VTPADLIB_API int32_t VTSignatureGetBounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                                          int32_t options);
VTPADLIB_API int32_t VTSignatureGetSignData(uint8_t* buffer_or_null, int32_t* size);
VTPADLIB_API int32_t VTSignatureSaveAsStreamEx(uint8_t* buffer_or_null, int32_t* size, int32_t resolution,
                                               int32_t width, int32_t height, int32_t file_type,
                                               int32_t pen_width, int32_t pen_color, int32_t options);
/* Sensor to display coordinate; the same call serves x and y. Called on the callback's thread. */
VTPADLIB_API int32_t VTSignatureScaleToDisplay(int32_t value);

/* RSA (5) */
VTPADLIB_API int32_t VTRSASetEncryptionCert(const uint8_t* cert, int32_t length);
VTPADLIB_API int32_t VTRSASetHash(const uint8_t* hash, int32_t kind, int32_t reserved, int32_t length);
VTPADLIB_API int32_t VTRSAGetSignData(uint8_t* buffer_or_null, int32_t* size, int32_t options);
VTPADLIB_API int32_t VTRSAGetEncryptionCertId(char16_t* buffer_or_null, int32_t* length_bytes);
VTPADLIB_API int32_t VTRSASaveSigningCertAsStream(uint8_t* buffer_or_null, int32_t* size, int32_t options);

#ifdef __cplusplus
}
#endif

#endif
