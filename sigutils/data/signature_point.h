// One pen sample. Whole arrays of these cross the COM interface by address, so the layout is
// part of the interface and must never change.
#ifndef VTPAD_SIGUTILS_DATA_SIGNATURE_POINT_H
#define VTPAD_SIGUTILS_DATA_SIGNATURE_POINT_H

#include <cstddef>
#include <cstdint>

struct SignaturePoint {
  double x;           // sensor units, 0 at the left
  double y;           // sensor units, 0 at the top
  double p;           // pressure; 0 means the pen is up
  int32_t t;          // milliseconds
  uint32_t reserved;  // never read; written as 0 by this library
};

static_assert(sizeof(SignaturePoint) == 32);
static_assert(offsetof(SignaturePoint, x) == 0);
static_assert(offsetof(SignaturePoint, y) == 8);
static_assert(offsetof(SignaturePoint, p) == 16);
static_assert(offsetof(SignaturePoint, t) == 24);
static_assert(offsetof(SignaturePoint, reserved) == 28);

#endif
