/*
 * Defines three interface identifiers and converts GUIDs to and from their 38-character braced
 * text with groups of 8, 4, 4, 4 and 12 hex digits. StringFromGUID2 writes upper-case digits.
 * CLSIDFromString accepts either case and rejects any text not of exactly that shape followed by a
 * zero.
 */
#include <cstdio>

#include "win_com.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

constexpr int guid_text_length = 38;  // braces included, zero excluded

int hex_value(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Reads `digits` hex digits at text[*pos]; false on anything else.
bool read_hex(LPCOLESTR text, int* pos, int digits, uint32_t* value) {
  *value = 0;
  // Stops at the first character that is not hex; by then pos has moved past only the digits read.
  for (int i = 0; i < digits; ++i) {
    const int digit = hex_value(text[*pos]);
    if (digit < 0) return false;
    *value = (*value << 4) | static_cast<uint32_t>(digit);
    ++*pos;
  }
  return true;
}

// Moves pos on even when the character does not match; every caller returns at once on false.
bool expect(LPCOLESTR text, int* pos, OLECHAR c) { return text[(*pos)++] == c; }

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR lpsz, int cchMax) {
  // Needs room for 39 units including the zero, and returns 39; the narrow text is widened unit by
  // unit, terminator included.
  if (lpsz == nullptr || cchMax < guid_text_length + 1) return 0;
  char text[guid_text_length + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  for (int i = 0; i <= guid_text_length; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  return guid_text_length + 1;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
  // A zero before index 38 means the text is too short; checking this first keeps the parser from
  // reading past the end.
  for (int i = 0; i <= guid_text_length; ++i)
    if (lpsz[i] == 0 && i < guid_text_length) return CO_E_CLASSSTRING;
  CLSID result{};
  int pos = 0;
  uint32_t value = 0;
  if (!expect(lpsz, &pos, u'{') || !read_hex(lpsz, &pos, 8, &result.Data1) || !expect(lpsz, &pos, u'-'))
    return CO_E_CLASSSTRING;
  if (!read_hex(lpsz, &pos, 4, &value) || !expect(lpsz, &pos, u'-')) return CO_E_CLASSSTRING;
  result.Data2 = static_cast<uint16_t>(value);
  if (!read_hex(lpsz, &pos, 4, &value) || !expect(lpsz, &pos, u'-')) return CO_E_CLASSSTRING;
  result.Data3 = static_cast<uint16_t>(value);
  for (int i = 0; i < 8; ++i) {
    // After two bytes the last group splits: Data4[0..1] form the fourth group and Data4[2..7] the
    // 12-digit fifth.
    if (i == 2 && !expect(lpsz, &pos, u'-')) return CO_E_CLASSSTRING;
    if (!read_hex(lpsz, &pos, 2, &value)) return CO_E_CLASSSTRING;
    result.Data4[i] = static_cast<uint8_t>(value);
  }
  // The closing brace sits at index 37 and the text must end right after it.
  if (!expect(lpsz, &pos, u'}') || lpsz[pos] != 0) return CO_E_CLASSSTRING;
  *pclsid = result;
  return S_OK;
}
