// Turns a drawn platform bitmap into an image with resolution, colour and transparency, and
// encodes images as TIFF, PNG, BMP, JPEG or GIF. Failures throw CVTError.
#ifndef VTPAD_SIGUTILS_IMAGE_IMAGE_ENCODER_H
#define VTPAD_SIGUTILS_IMAGE_IMAGE_ENCODER_H

#include <memory>
#include <string>
#include <vector>

#include "data/byte_buffer.h"
#include "image/bitmap_canvas.h"
#include "image.h"
#include "image_encoders.h"
#include "win_types.h"

// File types of the encoder table.
inline constexpr int32_t VTSIG_FILE_TIFF = 0;
inline constexpr int32_t VTSIG_FILE_PNG = 1;
inline constexpr int32_t VTSIG_FILE_BMP = 2;
inline constexpr int32_t VTSIG_FILE_JPEG = 3;
inline constexpr int32_t VTSIG_FILE_GIF = 4;

using SignatureImage = std::unique_ptr<imaging::image>;

class CImageEncoder {
 public:
  // A new image from the bitmap at dResolution dpi. With bTransparent and more than 1 bit per
  // pixel the image is 32-bit with straight (not premultiplied) opacity, coloured crColor where
  // the bitmap was dark. At 1 bit the palette's white becomes transparent with bTransparent and
  // its black becomes crColor when crColor is not 0.
  static SignatureImage CreateBitmap(double dResolution, HBITMAP hbm, bool bTransparent, DWORD crColor);
  // The same from a drawn canvas (its pixels may be converted in place and are freed).
  static SignatureImage CreateBitmapFromCanvas(double dResolution, CBitmapCanvas& canvas, bool bTransparent,
                                               DWORD crColor);

  // Encodes the image as file type nFileType; pImage (the encoded bytes) is replaced.
  void SaveToBytes(const imaging::image* pBitmap, CByteBuffer* pImage, int32_t nFileType, int32_t nBitsPerPixel);

  // The encoder and its parameters for the file type (E_INVALIDARG "nImageType" for an unknown one).
  void SelectEncoder(int32_t nFileType, int32_t nBitsPerPixel);
  static imaging::codec_id GetEncoderClsid(const std::string& strMimeType);

  // nLastError is the thread's last error, read only for a Win32 failure.
  static HRESULT StatusToHResult(imaging::status nStatus, DWORD nLastError) noexcept;
  static HRESULT StatusToHResult(imaging::status nStatus) noexcept;

  const imaging::codec_id& GetSelectedClsid() const noexcept { return m_clsidEncoder; }
  const std::vector<imaging::encoder_parameter>& GetParameters() const noexcept { return m_parameters; }

 private:
  imaging::codec_id m_clsidEncoder{};
  std::vector<imaging::encoder_parameter> m_parameters;
};

#endif
