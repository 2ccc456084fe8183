// Where a signature goes in its image: the image size, the offsets added to every scaled point
// and the display area at image scale, from the resolution, the requested size and the options.
#ifndef VTPAD_SIGUTILS_IMAGE_SIGNATURE_LAYOUT_H
#define VTPAD_SIGUTILS_IMAGE_SIGNATURE_LAYOUT_H

#include <cstdint>

#include "data/signature_data.h"

// Options of a signature image.
inline constexpr int32_t VTSIG_IMAGE_KEEP_SIZE = 0x01;
inline constexpr int32_t VTSIG_IMAGE_ALIGN_LEFT = 0x02;
inline constexpr int32_t VTSIG_IMAGE_ALIGN_RIGHT = 0x04;
inline constexpr int32_t VTSIG_IMAGE_ALIGN_TOP = 0x08;
inline constexpr int32_t VTSIG_IMAGE_ALIGN_BOTTOM = 0x10;
inline constexpr int32_t VTSIG_IMAGE_ANTIALIAS = 0x80;
inline constexpr int32_t VTSIG_IMAGE_TRANSPARENT = 0x100;
inline constexpr int32_t VTSIG_IMAGE_PRESSURE_WIDTH = 0x200;
inline constexpr int32_t VTSIG_IMAGE_WHOLE_DISPLAY = 0x400;

// 64 bits: points may lie anywhere, and the width of bounds that span the 32-bit range must
// still be a number.
struct SignatureBounds {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

// Worked out in 64 bits: sizes near the 32-bit limit, margins and offsets add up beyond it.
struct SignatureLayout {
  double dResolution = 0;     // dots per inch of the image
  int64_t nCanvasWidth = 0;   // image size in pixels; a laid-out image always fits a canvas
  int64_t nCanvasHeight = 0;
  int64_t nOffsetX = 0;       // added to every scaled point; far-out points need more than 32 bits
  int64_t nOffsetY = 0;
  int32_t nDisplayWidth = 0;  // the display area at image scale
  int32_t nDisplayHeight = 0;
};

// The bounding rectangle of all points in display pixels. Throws CVTError: 0x20000002 naming
// "SensorHeight", "DisplayWidth" or "DisplayHeight", 0x20000001 without points.
SignatureBounds GetBounds(const CSignatureData& signature);

// Checks the properties and arguments and lays the image out. Throws CVTError: 0x20000002 naming
// the property, or "DisplayResolution" when no resolution can be had, or "DisplayWidth" or
// "DisplayHeight" when the display shrinks to less than a pixel at image scale (the points then
// cannot be drawn); E_INVALIDARG "nOptions"; E_OUTOFMEMORY, as the canvas would refuse it, for
// an image larger than any canvas can be.
SignatureLayout LayoutSignatureImage(const CSignatureData& signature, double dResolution, int32_t nWidth,
                                     int32_t nHeight, int32_t nPenWidth, int32_t nOptions);

// Image pixels per sensor unit, the sensor's extent being widened to the display's aspect ratio.
double SensorToImageScale(const CSignatureData& signature, int32_t nDisplayWidth, int32_t nDisplayHeight);

#endif
