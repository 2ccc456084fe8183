// A signature as an image file in one call: what the signature utilities class and the
// simulated pad driver use to turn a signature into TIFF, PNG, BMP, JPEG or GIF bytes.
#ifndef VTPAD_SIGUTILS_IMAGE_SIGNATURE_IMAGE_H
#define VTPAD_SIGUTILS_IMAGE_SIGNATURE_IMAGE_H

#include <cstdint>

#include "data/byte_buffer.h"
#include "data/signature_data.h"
#include "image/image_encoder.h"
#include "image/signature_layout.h"

// Bits per pixel for the options: 1, or 24 with anti-aliasing (0x80), 32 with a transparent
// background as well (0x100).
int32_t SignatureImageBitsPerPixel(int32_t nOptions) noexcept;

// Renders the signature and encodes it as nFileType (0 TIFF, 1 PNG, 2 BMP, 3 JPEG, 4 GIF) into
// pImage, whose old content is replaced. dResolution in dpi (0: the display's), nWidth and
// nHeight in pixels (0: from the resolution), crPen a COLORREF 0x00BBGGRR. Throws CVTError; an
// unknown file type is E_INVALIDARG "nImageType".
void CreateSignatureImage(const CSignatureData& signature, double dResolution, int32_t nWidth, int32_t nHeight,
                          int32_t nFileType, int32_t nPenWidth, DWORD crPen, int32_t nOptions, CByteBuffer* pImage);

#endif
