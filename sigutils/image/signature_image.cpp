/*
 * Picks the pixel depth from the options, renders the signature at that depth and hands the bitmap
 * to the encoder, so the image is saved at the depth it was drawn at.
 */
#include "image/signature_image.h"

#include "image/signature_renderer.h"

int32_t SignatureImageBitsPerPixel(int32_t nOptions) noexcept {
  if (!(nOptions & VTSIG_IMAGE_ANTIALIAS)) return 1;
  return (nOptions & VTSIG_IMAGE_TRANSPARENT) ? 32 : 24;
}

void CreateSignatureImage(const CSignatureData& signature, double dResolution, int32_t nWidth, int32_t nHeight,
                          int32_t nFileType, int32_t nPenWidth, DWORD crPen, int32_t nOptions, CByteBuffer* pImage) {
  // The renderer and the encoder get this one value, so they cannot disagree on the depth.
  const int32_t nBitsPerPixel = SignatureImageBitsPerPixel(nOptions);
  const SignatureImage pBitmap =
      RenderImage(signature, dResolution, nWidth, nHeight, nBitsPerPixel, nPenWidth, crPen, nOptions);
  CImageEncoder encoder;
  encoder.SaveToBytes(pBitmap.get(), pImage, nFileType, nBitsPerPixel);
}
