/*
 * Turns a canvas, or a bitmap handle attached to one, into an imaging::image and encodes images to
 * bytes. Rows are copied into an image whose pixel format follows the canvas depth and the
 * transparency request. The dpi is then set, and a 1-bit palette is recoloured. Encoding first
 * runs SelectEncoder, which stores a codec id found by MIME type and its parameters in the object;
 * save_image then reads them. Its status is mapped to an HRESULT, and every failure leaves as a
 * CVTError.
 */
#include "image/image_encoder.h"

#include <cstring>
#include <new>

#include "data/vt_error.h"
#include "image/bitmap_canvas.h"
#include "image/image_hresults.h"
#include "win_last_error.h"

namespace {

// The canvas rows are bottom-up; images are top-down.
SignatureImage ImageFromCanvas(const CBitmapCanvas& canvas, imaging::pixel_format format) {
  auto pImage = std::make_unique<imaging::image>(imaging::make_image(canvas.GetWidth(), canvas.GetHeight(), format));
  const std::size_t nRowBytes = static_cast<std::size_t>(pImage->stride());
  for (int32_t y = 0; y < canvas.GetHeight(); ++y) {
    const BYTE* pSource = canvas.ImageRow(y);
    BYTE* pTarget = pImage->row(y);
    // For rgb32 only the three colour bytes of each pixel are copied, and the fourth is set to
    // 0xFF so that it is opaque.
    if (format == imaging::pixel_format::rgb32) {
      // A bitmap made from a handle carries no opacity.
      for (int32_t x = 0; x < canvas.GetWidth(); ++x) {
        std::memcpy(pTarget + 4 * x, pSource + 4 * x, 3);
        pTarget[4 * x + 3] = 0xFF;
      }
    } else {
      std::memcpy(pTarget, pSource, nRowBytes);
    }
  }
  return pImage;
}

// Any depth other than 1 or 24, such as 8 or 32, becomes rgb32.
imaging::pixel_format FormatOf(int32_t nBitsPerPixel) {
  return nBitsPerPixel == 1 ? imaging::pixel_format::indexed1
         : nBitsPerPixel == 24 ? imaging::pixel_format::rgb24
                               : imaging::pixel_format::rgb32;
}

void EditPalette(imaging::image& image, bool bTransparent, DWORD crColor) {
  // Swaps a 0x00BBGGRR colour into opaque 0xFFRRGGBB; for example, 0x000000FF becomes 0xFFFF0000.
  const uint32_t argbColor = 0xFF000000u | (crColor & 0xFFu) << 16 | (crColor & 0xFF00u) | (crColor >> 16 & 0xFFu);
  for (uint32_t& entry : image.palette) {
    // Opaque white becomes fully transparent white. When crColor is 0, black is left as it is.
    if (bTransparent && entry == 0xFFFFFFFFu) entry = 0x00FFFFFFu;
    if (crColor != 0 && entry == 0xFF000000u) entry = argbColor;
  }
}

}  // namespace

SignatureImage CImageEncoder::CreateBitmap(double dResolution, HBITMAP hbm, bool bTransparent, DWORD crColor) {
  CBitmapCanvas canvas;
  // A negative result from Attach is a failure, reported through the canvas's status.
  if (canvas.Attach(hbm) < 0) throw CVTError(CanvasErrorToHResult(canvas.GetStatus()));
  return CreateBitmapFromCanvas(dResolution, canvas, bTransparent, crColor);
}

SignatureImage CImageEncoder::CreateBitmapFromCanvas(double dResolution, CBitmapCanvas& canvas, bool bTransparent,
                                                     DWORD crColor) {
  if (canvas.GetPixels() == nullptr) throw CVTError(CanvasErrorToHResult(CANVAS_NO_BITMAP));
  SignatureImage pImage;
  try {
    // A 1-bit canvas keeps its depth even with bTransparent, and gets its transparency from the
    // palette further on.
    if (bTransparent && canvas.GetBitsPerPixel() != 1) {
      if (canvas.ConvertTo32BitsWithColor(crColor) < 0) throw CVTError(CanvasErrorToHResult(canvas.GetStatus()));
      pImage = ImageFromCanvas(canvas, imaging::pixel_format::argb32);
    } else {
      pImage = ImageFromCanvas(canvas, FormatOf(canvas.GetBitsPerPixel()));
    }
  } catch (const std::bad_alloc&) {
    throw CVTError(E_OUTOFMEMORY);
  } catch (const std::invalid_argument&) {
    throw CVTError(E_OUTOFMEMORY);
  }
  pImage->dpi_x = dResolution;
  pImage->dpi_y = dResolution;
  if (canvas.GetBitsPerPixel() == 1 && (bTransparent || crColor != 0)) EditPalette(*pImage, bTransparent, crColor);
  // The image now holds its own copy of the rows, so the canvas's pixels are let go.
  canvas.FreePixels();
  return pImage;
}

void CImageEncoder::SaveToBytes(const imaging::image* pBitmap, CByteBuffer* pImage, int32_t nFileType,
                                int32_t nBitsPerPixel) {
  if (pBitmap == nullptr) throw CVTError(E_POINTER, L"pBitmap");
  if (pImage == nullptr) throw CVTError(E_POINTER, L"pbtarrImage");
  // Replaces this object's encoder and parameters, which save_image reads next.
  SelectEncoder(nFileType, nBitsPerPixel);
  std::vector<uint8_t> stream;
  const imaging::status nStatus = imaging::save_image(*pBitmap, m_clsidEncoder, m_parameters, stream);
  if (nStatus != imaging::status::ok) throw CVTError(StatusToHResult(nStatus), L"pStreamImage");
  // With no bytes produced, pImage keeps whatever it held before.
  if (stream.empty()) return;
  pImage->Free();
  // An encoding that cannot be handed out is a failure, not an empty success.
  if (stream.size() > UINT32_MAX || !pImage->Allocate(static_cast<DWORD>(stream.size())) ||
      !pImage->CopyIn(stream.data(), static_cast<DWORD>(stream.size())))
    throw CVTError(E_OUTOFMEMORY, L"pbtarrImage");
}

void CImageEncoder::SelectEncoder(int32_t nFileType, int32_t nBitsPerPixel) {
  // Indexed by the VTSIG_FILE_* values 0 to 4, in the same order.
  static const char* const kMimeTypes[] = {"image/tiff", "image/png", "image/bmp", "image/jpeg", "image/gif"};
  if (nFileType < VTSIG_FILE_TIFF || nFileType > VTSIG_FILE_GIF) throw CVTError(E_INVALIDARG, L"nImageType");
  std::vector<imaging::encoder_parameter> parameters;
  if (nFileType == VTSIG_FILE_TIFF) {
    // TIFF is LZW-compressed above 1 bit per pixel and CCITT4-compressed at 1 bit or below.
    const int32_t nCompression =
        nBitsPerPixel > 1 ? imaging::kEncoderValueCompressionLZW : imaging::kEncoderValueCompressionCCITT4;
    parameters.push_back({imaging::encoder_parameter_id::compression, imaging::kEncoderParameterValueTypeLong, {nCompression}});
    parameters.push_back({imaging::encoder_parameter_id::color_depth, imaging::kEncoderParameterValueTypeLong, {nBitsPerPixel}});
  } else if (nFileType == VTSIG_FILE_JPEG) {
    // Only JPEG takes a quality, fixed at 75; PNG, BMP and GIF get no parameters.
    parameters.push_back({imaging::encoder_parameter_id::quality, imaging::kEncoderParameterValueTypeLong, {75}});
  }
  // GetEncoderClsid throws before either member is assigned, so a failed call leaves the previous
  // encoder and parameters as they were.
  m_clsidEncoder = GetEncoderClsid(kMimeTypes[nFileType]);
  m_parameters = std::move(parameters);
}

imaging::codec_id CImageEncoder::GetEncoderClsid(const std::string& strMimeType) {
  std::vector<imaging::codec_info> encoders;
  try {
    // Only std::bad_alloc is translated here; any other exception passes through unchanged.
    encoders = imaging::image_encoders();
  } catch (const std::bad_alloc&) {
    throw CVTError(E_OUTOFMEMORY, L"pImageCodecInfo");
  }
  // An empty encoder list and a MIME type with no match both give E_UNEXPECTED.
  if (encoders.empty()) throw CVTError(E_UNEXPECTED);
  for (const auto& info : encoders)
    if (info.mime_type == strMimeType) return info.clsid;
  throw CVTError(E_UNEXPECTED);
}

HRESULT CImageEncoder::StatusToHResult(imaging::status nStatus, DWORD nLastError) noexcept {
  switch (nStatus) {
    case imaging::status::ok: return S_OK;
    case imaging::status::out_of_memory:
    case imaging::status::insufficient_buffer: return E_OUTOFMEMORY;
    case imaging::status::win32_error:
      // A Win32 failure without a last error must still read as a failure.
      return nLastError > 0 ? static_cast<HRESULT>(0x80070000u | (nLastError & 0xFFFFu)) : E_FAIL;
    case imaging::status::file_not_found: return VTSIG_FILE_NOT_FOUND;
    default: return E_UNEXPECTED;
  }
}

HRESULT CImageEncoder::StatusToHResult(imaging::status nStatus) noexcept {
  // The thread's last error is read only for win32_error, so the other statuses never depend on
  // it.
  return StatusToHResult(nStatus, nStatus == imaging::status::win32_error ? GetLastError() : 0);
}
