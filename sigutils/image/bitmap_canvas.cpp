/*
 * Moves pixels between platform bitmaps, which hold one 32-bit opacity-and-colour word a pixel in
 * top-down rows, and the canvas's bottom-up buffer at 1, 24 or 32 bits. LoadBitmap checks the
 * bitmap, allocates through Allocate and writes each source row into its mirrored memory row.
 * CreatePlatformBitmap does the reverse, reading rows through ImageRow. Every operation leaves its
 * outcome in m_nStatus, which Allocate sets as well, so a failed step can be read back after the
 * call. ConvertTo32BitsWithColor uses both directions to reach 32 bits before it recolours.
 */
#include "image/bitmap_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "image/image_hresults.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// Only these depths can be packed or expanded by the helpers below; LoadBitmap and
// CreatePlatformBitmap refuse any other.
bool SupportedDepth(int32_t nBitsPerPixel) { return nBitsPerPixel == 1 || nBitsPerPixel == 24 || nBitsPerPixel == 32; }

// A 1-bit bitmap keeps only white as paper: any colour drawn on it is ink. Pixels pack eight a
// byte, most significant bit first.
void PackInk(const uint32_t* pSource, int32_t nWidth, BYTE* pRow) {
  for (int32_t x0 = 0; x0 < nWidth; x0 += 8) {
    const int32_t n = std::min(8, nWidth - x0);
    if (n == 8) {
      // Mostly paper: eight white pixels AND to white.
      uint32_t all = 0xFFFFFFFFu;
      for (int32_t k = 0; k < 8; ++k) all &= pSource[x0 + k];
      // The opacity byte is forced on so that only red, green and blue decide paper: a white pixel
      // of any opacity is paper.
      if ((all | 0xFF000000u) == kWhite) {
        pRow[x0 / 8] = 0xFF;
        continue;
      }
    }
    // A set bit is paper and a clear one ink. E.g. three pixels left, white, black, white: start
    // at 0x1F, add 0x80 and 0x20, giving 0xBF.
    unsigned bits = 0xFFu >> n;  // padding bits stay set
    for (int32_t k = 0; k < n; ++k) bits |= static_cast<unsigned>((pSource[x0 + k] | 0xFF000000u) == kWhite) << (7 - k);
    pRow[x0 / 8] = static_cast<BYTE>(bits);
  }
}

// The target is white already: only bytes with ink need unpacking.
void UnpackBits(const BYTE* pRow, int32_t nWidth, uint32_t* pTarget) {
  for (int32_t x0 = 0; x0 < nWidth; x0 += 8) {
    const unsigned bits = pRow[x0 / 8];
    // A byte with every bit set is eight paper pixels (or paper and padding), which are already
    // white.
    if (bits == 0xFFu) continue;
    const int32_t n = std::min(8, nWidth - x0);
    for (int32_t k = 0; k < n; ++k) pTarget[x0 + k] = (bits & (0x80u >> k)) ? kWhite : kBlack;
  }
}

void CopyColour(const uint32_t* pSource, int32_t nWidth, int32_t nTargetBitsPerPixel, bool bSourceHasOpacity,
                BYTE* pRow) {
  const int32_t nStep = nTargetBitsPerPixel / 8;
  for (int32_t x = 0; x < nWidth; ++x, pRow += nStep) {
    const uint32_t argb = pSource[x];
    // Bytes go to memory as B, G, R: 0xFF336699 writes 0x99, 0x66, 0x33.
    pRow[0] = static_cast<BYTE>(argb);
    pRow[1] = static_cast<BYTE>(argb >> 8);
    pRow[2] = static_cast<BYTE>(argb >> 16);
    // A 32-bit bitmap keeps its opacity; one made at 24 bits has none and is opaque.
    if (nStep == 4) pRow[3] = bSourceHasOpacity ? static_cast<BYTE>(argb >> 24) : 0xFF;
  }
}

void ExpandColour(const BYTE* pRow, int32_t nWidth, int32_t nBitsPerPixel, uint32_t* pTarget) {
  const int32_t nStep = nBitsPerPixel / 8;
  for (int32_t x = 0; x < nWidth; ++x, pRow += nStep) {
    const uint32_t alpha = nStep == 4 ? pRow[3] : 0xFFu;
    pTarget[x] = alpha << 24 | uint32_t{pRow[2]} << 16 | uint32_t{pRow[1]} << 8 | pRow[0];
  }
}

}  // namespace

HRESULT CanvasErrorToHResult(int32_t nCanvasError) noexcept {
  // CANVAS_PLATFORM_FAILURE and any unknown code fall through to E_UNEXPECTED.
  switch (nCanvasError) {
    case CANVAS_OK: return S_OK;
    case CANVAS_NO_BITMAP: return E_POINTER;
    case CANVAS_UNSUPPORTED_CONVERSION: return E_INVALIDARG;
    case CANVAS_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    default: return E_UNEXPECTED;
  }
}

int32_t CBitmapCanvas::StrideFor(int32_t nWidth, int32_t nBitsPerPixel) noexcept {
  // Each row pads to whole 32-bit words: width 10 at 24 bits is 240 bits, (240 + 31) / 32 = 8
  // words, 32 bytes; at 1 bit it is 4 bytes. The 64-bit product keeps width times depth from
  // overflowing.
  return static_cast<int32_t>((int64_t{nWidth} * nBitsPerPixel + 31) / 32 * 4);
}

bool CBitmapCanvas::CanHold(int64_t nWidth, int64_t nHeight) noexcept {
  return nWidth > 0 && nHeight > 0 && nWidth <= imaging::kMaxBitmapPixels && nHeight <= imaging::kMaxBitmapPixels &&
         nWidth * nHeight <= imaging::kMaxBitmapPixels;
}

bool CBitmapCanvas::Allocate(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel) noexcept {
  // Old pixels are freed and the new sizes recorded before the size check, so a failed call leaves
  // an empty canvas whose status reads out of memory even when only the size was too large.
  m_pPixels.reset();
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  m_wPlanes = 1;
  m_wBitsPerPixel = static_cast<uint16_t>(nBitsPerPixel);
  m_nStride = StrideFor(nWidth, nBitsPerPixel);
  if (!CanHold(nWidth, nHeight)) {
    m_nStatus = CANVAS_OUT_OF_MEMORY;
    return false;
  }
  // nothrow new yields null instead of throwing; the bytes stay uninitialised for the caller to
  // fill.
  m_pPixels.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(m_nStride) * static_cast<std::size_t>(nHeight)]);
  m_nStatus = m_pPixels ? CANVAS_OK : CANVAS_OUT_OF_MEMORY;
  return m_pPixels != nullptr;
}

CBitmapCanvas::CBitmapCanvas(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel, DWORD crFill) noexcept {
  if (!Allocate(nWidth, nHeight, nBitsPerPixel)) return;
  const std::size_t size = static_cast<std::size_t>(m_nStride) * static_cast<std::size_t>(m_nHeight);
  BYTE* pPixels = m_pPixels.get();
  if (nBitsPerPixel == 32) {
    // At 32 bits crFill is not used: every pixel becomes opaque white.
    std::memset(pPixels, 0xFF, size);
  } else if (nBitsPerPixel == 24) {
    // Zeroing first gives the row padding a known value, since the loop writes only pixel bytes.
    std::memset(pPixels, 0, size);
    for (int32_t y = 0; y < m_nHeight; ++y) {
      BYTE* p = pPixels + static_cast<std::size_t>(y) * m_nStride;
      for (int32_t x = 0; x < m_nWidth; ++x, p += 3) {
        // COLORREF keeps red in the low byte, so these shifts put B, G, R in memory order.
        p[0] = static_cast<BYTE>(crFill >> 16);
        p[1] = static_cast<BYTE>(crFill >> 8);
        p[2] = static_cast<BYTE>(crFill);
      }
    }
  } else {
    std::memset(pPixels, static_cast<BYTE>(crFill), size);
  }
}

const BYTE* CBitmapCanvas::ImageRow(int32_t y) const noexcept {
  // Memory is bottom-up: with height 4, image row 0 is memory row 3.
  return m_pPixels.get() + static_cast<std::size_t>(m_nHeight - 1 - y) * m_nStride;
}

int32_t CBitmapCanvas::Attach(HBITMAP hbm) noexcept {
  if (hbm == nullptr) return m_nStatus = CANVAS_NO_BITMAP;
  return LoadBitmap(hbm, hbm->bits_per_pixel);
}

int32_t CBitmapCanvas::LoadBitmap(HBITMAP hbm, int32_t nTargetBitsPerPixel) noexcept {
  if (hbm == nullptr) return m_nStatus = CANVAS_NO_BITMAP;
  const int32_t nSource = hbm->bits_per_pixel;
  // The bitmap must hold exactly width times height words; anything else is a platform failure,
  // not a conversion one.
  if (hbm->width <= 0 || hbm->height <= 0 || !SupportedDepth(nSource) ||
      hbm->argb.size() != static_cast<std::size_t>(hbm->width) * static_cast<std::size_t>(hbm->height))
    return m_nStatus = CANVAS_PLATFORM_FAILURE;
  // A 1-bit bitmap loads only at 1 bit; colour depths load only at 24 or 32.
  const bool bSupported = nSource == nTargetBitsPerPixel || (nSource == 24 && nTargetBitsPerPixel == 32) ||
                          (nSource == 32 && nTargetBitsPerPixel == 24);
  if (!bSupported) return m_nStatus = CANVAS_UNSUPPORTED_CONVERSION;
  if (!Allocate(hbm->width, hbm->height, nTargetBitsPerPixel)) return m_nStatus;
  // Setting every byte first leaves the row padding set, which is paper in a 1-bit row.
  std::memset(m_pPixels.get(), 0xFF, static_cast<std::size_t>(m_nStride) * static_cast<std::size_t>(m_nHeight));
  for (int32_t y = 0; y < m_nHeight; ++y) {
    // Source row y, counted from the top, lands on the mirrored memory row.
    BYTE* pRow = m_pPixels.get() + static_cast<std::size_t>(m_nHeight - 1 - y) * m_nStride;
    const uint32_t* pSource = hbm->argb.data() + static_cast<std::size_t>(y) * m_nWidth;
    if (nTargetBitsPerPixel == 1)
      PackInk(pSource, m_nWidth, pRow);
    else
      CopyColour(pSource, m_nWidth, nTargetBitsPerPixel, nSource == 32, pRow);
  }
  return m_nStatus = CANVAS_OK;
}

HBITMAP CBitmapCanvas::CreatePlatformBitmap() noexcept {
  if (!m_pPixels || !SupportedDepth(m_wBitsPerPixel)) {
    m_nStatus = CANVAS_PLATFORM_FAILURE;
    return nullptr;
  }
  // A 1-bit canvas starts from white so that UnpackBits need write only the bytes holding ink.
  HBITMAP hbm = imaging::create_bitmap(m_nWidth, m_nHeight, m_wBitsPerPixel == 1 ? kWhite : 0);
  if (hbm == nullptr) {
    m_nStatus = CANVAS_OUT_OF_MEMORY;
    return nullptr;
  }
  hbm->bits_per_pixel = m_wBitsPerPixel;
  for (int32_t y = 0; y < m_nHeight; ++y) {
    const BYTE* pRow = ImageRow(y);
    uint32_t* pTarget = hbm->argb.data() + static_cast<std::size_t>(y) * m_nWidth;
    if (m_wBitsPerPixel == 1)
      UnpackBits(pRow, m_nWidth, pTarget);
    else
      ExpandColour(pRow, m_nWidth, m_wBitsPerPixel, pTarget);
  }
  return hbm;
}

int32_t CBitmapCanvas::ConvertTo32BitsWithColor(DWORD crColor) noexcept {
  if (m_wBitsPerPixel != 32) {
    // Other depths go out to a platform bitmap and come back at 32 bits; the bitmap is deleted
    // when hbm leaves the scope.
    PlatformBitmap hbm(CreatePlatformBitmap());
    if (!hbm) return m_nStatus = CANVAS_PLATFORM_FAILURE;
    if (LoadBitmap(hbm.get(), 32) != CANVAS_OK) return m_nStatus;
  }
  if (!m_pPixels) return m_nStatus = CANVAS_PLATFORM_FAILURE;
  const BYTE r = static_cast<BYTE>(crColor), g = static_cast<BYTE>(crColor >> 8), b = static_cast<BYTE>(crColor >> 16);
  for (int32_t y = 0; y < m_nHeight; ++y) {
    // Rows are taken in memory order, as every pixel is treated alike; 32-bit rows have no
    // padding, so 4-byte steps cover exactly the row.
    BYTE* p = m_pPixels.get() + static_cast<std::size_t>(y) * m_nStride;
    for (int32_t x = 0; x < m_nWidth; ++x, p += 4) {
      // Brightness is the mean of B, G, R rounded half up, and opacity is 255 minus it. E.g. bytes
      // 100, 101, 101 give 100.67, rounded to 101, so opacity is 154; black gives 255 and white 0.
      const double brightness = (p[0] + p[1] + p[2]) / 3.0;
      p[3] = static_cast<BYTE>(255 - static_cast<int>(std::floor(brightness + 0.5)));
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return m_nStatus = CANVAS_OK;
}
