/*
 * Turns an OLE_COLOR into a COLORREF by its high byte: 0x00 and 0x02 pass through unchanged, 0x01
 * needs a palette, and 0x80 looks up a system colour index.
 */
#include "win_oleauto.h"

namespace {

// The default colours of the classic system colour indexes COLOR_SCROLLBAR (0) to
// COLOR_MENUBAR (30), as COLORREF 0x00bbggrr.
constexpr COLORREF system_colors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

}  // namespace

HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE palette, COLORREF* result) {
  COLORREF translated = 0;
  switch (color >> 24) {
    case 0x00:
    case 0x02:
      translated = color;
      break;
    case 0x80: {
      const uint32_t index = color & 0x00FFFFFFu;
      // The low 24 bits index the 31 entries, so 0x80000005 gives system_colors[5] and 0x8000001F
      // is rejected.
      if (index >= sizeof system_colors / sizeof system_colors[0]) return E_INVALIDARG;
      translated = system_colors[index];
      break;
    }
    case 0x01:
      if (palette == nullptr) return E_INVALIDARG;
      translated = color;
      break;
    default:
      return E_INVALIDARG;
  }
  // result may be null, in which case the colour is only checked.
  if (result != nullptr) *result = translated;
  return S_OK;
}
