/*
 * Converts between BSTRs and the library's narrow Windows-1252 text, using the code-page helpers
 * and the BSTR's stored length rather than a terminating zero.
 */
#include "com/bstr_text.h"

#include "data/vt_error.h"
#include "data/windows_1252.h"

std::string BstrToNarrow(BSTR bstrText) {
  // SysStringLen gives 0 for a null BSTR, so null comes back as an empty string.
  return utilities::to_windows_1252(std::u16string_view(bstrText, SysStringLen(bstrText)));
}

BSTR NarrowToBstr(const char* szText) {
  if (szText == nullptr) return nullptr;
  const std::u16string text = utilities::from_windows_1252(szText);
  BSTR bstrText = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (bstrText == nullptr) throw CVTError(E_OUTOFMEMORY);
  return bstrText;
}
