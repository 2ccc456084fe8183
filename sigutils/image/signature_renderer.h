#ifndef VTPAD_SIGUTILS_IMAGE_SIGNATURE_RENDERER_H
#define VTPAD_SIGUTILS_IMAGE_SIGNATURE_RENDERER_H

#include <cstdint>

#include "data/signature_data.h"
#include "image/image_encoder.h"

// Renders the signature into a new image at dResolution dpi (capped at 600; 0 takes the display's
// resolution), fitted into nWidth by nHeight pixels when both are at least 1, at 1, 24 or 32 bits
// per pixel, with the pen width, the pen colour (COLORREF 0x00BBGGRR) and the options of
// signature_layout.h. The model is not changed. Throws CVTError.
SignatureImage RenderImage(const CSignatureData& signature, double dResolution, int32_t nWidth, int32_t nHeight,
                           int32_t nBitsPerPixel, int32_t nPenWidth, DWORD crPen, int32_t nOptions);

#endif
