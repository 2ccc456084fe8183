/*
 * Lays the signature out, builds a white canvas of the laid-out size, stamps the smoothed points
 * into it and wraps the result as an image the encoder can save. A 1-bit image is stamped straight
 * into the canvas bits. Deeper images are drawn into a platform bitmap made from the canvas, whose
 * own pixels are then released.
 */
#include "image/signature_renderer.h"

#include "image/bitmap_canvas.h"
#include "image/circle_stamp.h"
#include "image/signature_drawing.h"
#include "image/signature_layout.h"

namespace {

void DrawSignature(const CSignatureData& signature, CCircleStamp& target, const SignatureLayout& layout,
                   int32_t nBitsPerPixel, int32_t nPenWidth, DWORD crPen, int32_t nOptions) {
  // The scale comes from the display area at image scale, not from the canvas size.
  const double dScale = SensorToImageScale(signature, layout.nDisplayWidth, layout.nDisplayHeight);
  // With a transparent background the strokes are drawn in colour 0, and the pen colour reaches
  // the encoder through crImage in RenderImage.
  DrawPoints(signature, target, layout.nOffsetX, layout.nOffsetY, nPenWidth, (nOptions & VTSIG_IMAGE_PRESSURE_WIDTH) != 0,
             (nOptions & VTSIG_IMAGE_TRANSPARENT) ? 0 : crPen, dScale, nBitsPerPixel == 1);
}

}  // namespace

SignatureImage RenderImage(const CSignatureData& signature, double dResolution, int32_t nWidth, int32_t nHeight,
                           int32_t nBitsPerPixel, int32_t nPenWidth, DWORD crPen, int32_t nOptions) {
  const SignatureLayout layout = LayoutSignatureImage(signature, dResolution, nWidth, nHeight, nPenWidth, nOptions);
  const bool bTransparent = (nOptions & VTSIG_IMAGE_TRANSPARENT) != 0;
  // crImage is the pen colour for 1-bit or transparent images, and 0 for all others.
  const DWORD crImage = nBitsPerPixel == 1 || bTransparent ? crPen : 0;
  // The layout gives only sizes that a canvas can hold, which are 32-bit numbers.
  CBitmapCanvas canvas(static_cast<int32_t>(layout.nCanvasWidth), static_cast<int32_t>(layout.nCanvasHeight),
                       nBitsPerPixel, 0xFFFFFF);
  // A negative status is a canvas error and is turned into its HRESULT.
  if (canvas.GetStatus() < 0) throw CVTError(CanvasErrorToHResult(canvas.GetStatus()));
  if (nBitsPerPixel == 1) {
    // On a 1-bit image every circle is ink: it is stamped into the canvas's bits directly,
    // without a detour through a 32-bit platform bitmap.
    CCanvasInkStamp stamp(canvas);
    DrawSignature(signature, stamp, layout, nBitsPerPixel, nPenWidth, crPen, nOptions);
    return CImageEncoder::CreateBitmapFromCanvas(layout.dResolution, canvas, bTransparent, crImage);
  }
  PlatformBitmap hbm(canvas.CreatePlatformBitmap());
  if (!hbm) throw CVTError(E_OUTOFMEMORY, L"hbmCanvas");
  // This must follow CreatePlatformBitmap, because drawing then goes only to hbm and the canvas
  // pixels are no longer needed.
  canvas.FreePixels();
  // Anti-aliasing reaches only this stamp, because the 1-bit path returns above.
  CBitmapStamp stamp(hbm.get(), (nOptions & VTSIG_IMAGE_ANTIALIAS) != 0);
  DrawSignature(signature, stamp, layout, nBitsPerPixel, nPenWidth, crPen, nOptions);
  return CImageEncoder::CreateBitmap(layout.dResolution, hbm.get(), bTransparent, crImage);
}
