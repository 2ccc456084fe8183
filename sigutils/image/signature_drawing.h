#ifndef VTPAD_SIGUTILS_IMAGE_SIGNATURE_DRAWING_H
#define VTPAD_SIGUTILS_IMAGE_SIGNATURE_DRAWING_H

#include <cstdint>

#include "data/signature_data.h"
#include "image/circle_stamp.h"

// The moving-average window for a sample rate: floor(2 * rate / 125 + 0.5). A window of 1 makes
// DrawPoints take every point four times with a window of 4.
int32_t SmoothingWindow(double dSampleRate) noexcept;

// Draws every stroke of the signature, smoothed, as a dense run of filled circles whose size and
// shade follow the pressure. crPen is a COLORREF (0x00BBGGRR). With bMonochrome every circle is
// drawn black without shade: on a 1-bit image any stroke is ink, however light its colour.
// Throws CVTError: 0x20000002 naming a property that is not positive, E_OUTOFMEMORY "pSigPnt".
void DrawPoints(const CSignatureData& signature, CCircleStamp& target, int64_t nOffsetX, int64_t nOffsetY,
                int32_t nPenWidth, bool bPressureWidth, DWORD crPen, double dScale, bool bMonochrome);

#endif
