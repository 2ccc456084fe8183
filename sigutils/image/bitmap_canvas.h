// A pixel buffer in the device-independent bitmap layout (rows bottom-up, 24-bit pixels B, G, R,
// 32-bit pixels B, G, R, opacity, 1-bit rows eight pixels a byte from the most significant bit),
// and its way to and from platform bitmaps. Operations report through the status and never throw.
#ifndef VTPAD_SIGUTILS_IMAGE_BITMAP_CANVAS_H
#define VTPAD_SIGUTILS_IMAGE_BITMAP_CANVAS_H

#include <cstdint>
#include <memory>

#include "bitmap_handle.h"
#include "win_types.h"

inline constexpr int32_t CANVAS_OK = 0;
inline constexpr int32_t CANVAS_NO_BITMAP = -101;
inline constexpr int32_t CANVAS_UNSUPPORTED_CONVERSION = -103;
inline constexpr int32_t CANVAS_OUT_OF_MEMORY = -118;
inline constexpr int32_t CANVAS_PLATFORM_FAILURE = -119;

HRESULT CanvasErrorToHResult(int32_t nCanvasError) noexcept;

// Deletes a platform bitmap when it goes out of scope.
struct PlatformBitmapDeleter {
  void operator()(HBITMAP hbm) const noexcept { imaging::delete_bitmap(hbm); }
};
using PlatformBitmap = std::unique_ptr<HBITMAP__, PlatformBitmapDeleter>;

class CBitmapCanvas {
 public:
  // An empty canvas (no pixels), to be attached to a bitmap.
  CBitmapCanvas() = default;
  // A canvas filled with the colour (COLORREF 0x00BBGGRR): at 32 bits every byte 0xFF, at 24 bits
  // the colour's B, G, R, at other depths every byte the colour's low byte.
  CBitmapCanvas(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel, DWORD crFill) noexcept;
  CBitmapCanvas(const CBitmapCanvas&) = delete;
  CBitmapCanvas& operator=(const CBitmapCanvas&) = delete;

  // Loads the bitmap's pixels at the bitmap's own depth.
  int32_t Attach(HBITMAP hbm) noexcept;
  // Loads the bitmap's pixels at the target depth: the same depth, 24 to 32 and 32 to 24 bits.
  int32_t LoadBitmap(HBITMAP hbm, int32_t nTargetBitsPerPixel) noexcept;
  // A new platform bitmap with the canvas's pixels (1 bit: colour table black, white); nullptr on
  // failure with the status set. The caller deletes it.
  HBITMAP CreatePlatformBitmap() noexcept;
  // Every pixel becomes the colour with opacity 255 minus its former brightness: black turns
  // into the opaque colour, white into transparency. Converts to 32 bits first.
  int32_t ConvertTo32BitsWithColor(DWORD crColor) noexcept;
  void FreePixels() noexcept { m_pPixels.reset(); }

  static int32_t StrideFor(int32_t nWidth, int32_t nBitsPerPixel) noexcept;
  // Whether a canvas of this size can be made at all (sizes of any magnitude may be asked).
  static bool CanHold(int64_t nWidth, int64_t nHeight) noexcept;

  uint32_t GetType() const noexcept { return m_nType; }
  int32_t GetWidth() const noexcept { return m_nWidth; }
  int32_t GetHeight() const noexcept { return m_nHeight; }
  int32_t GetStride() const noexcept { return m_nStride; }
  uint16_t GetPlanes() const noexcept { return m_wPlanes; }
  uint16_t GetBitsPerPixel() const noexcept { return m_wBitsPerPixel; }
  const BYTE* GetPixels() const noexcept { return m_pPixels.get(); }
  BYTE* GetPixels() noexcept { return m_pPixels.get(); }
  int32_t GetStatus() const noexcept { return m_nStatus; }
  // Row y of the image counted from the top (memory is bottom-up).
  const BYTE* ImageRow(int32_t y) const noexcept;

 private:
  bool Allocate(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel) noexcept;

  uint32_t m_nType = 0;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nStride = 0;
  uint16_t m_wPlanes = 1;
  uint16_t m_wBitsPerPixel = 0;
  std::unique_ptr<BYTE[]> m_pPixels;
  int32_t m_nStatus = CANVAS_OK;
};

#endif
