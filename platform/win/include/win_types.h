/* Windows-style scalar and handle types that the system's interfaces use.
   Fixed widths: the system was 32-bit, so LONG and DWORD are 32 bits here too. */
#ifndef VTPAD_PLATFORM_WIN_TYPES_H
#define VTPAD_PLATFORM_WIN_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t HRESULT;
typedef int32_t BOOL;
typedef uint8_t BYTE;

/* An opaque bitmap handle; the imaging stand-in defines what stands behind it. */
struct HBITMAP__;
typedef struct HBITMAP__* HBITMAP;

#ifdef __cplusplus
}
#endif

#endif
