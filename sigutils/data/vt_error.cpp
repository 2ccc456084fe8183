/*
 * Builds CVTError values that carry an HRESULT and an optional parameter name and message. The
 * name is cut to 31 wide characters and the message to 255. The what() text is built once in the
 * constructor, so what() itself only returns a stored string. RequirePositive throws one of these
 * errors for any value that is not above 0.
 */
#include "data/vt_error.h"

#include <cstdio>

namespace {

// A null text gives an empty string.
std::wstring bounded(const wchar_t* text, std::size_t limit) {
  if (text == nullptr) return {};
  std::wstring result(text);
  if (result.size() > limit) result.resize(limit);
  return result;
}

// For example, "CVTError 0x80070057 (nXResolution)". Any character above ASCII is written as '?',
// and with no name the text is just the code.
std::string describe(HRESULT hr, const std::wstring& name) {
  char code[32];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = std::string("CVTError ") + code;
  if (!name.empty()) {
    text += " (";
    for (wchar_t c : name) text += c < 0x80 ? static_cast<char>(c) : '?';
    text += ')';
  }
  return text;
}

}  // namespace

CVTError::CVTError(HRESULT hr) : CVTError(hr, nullptr) {}

CVTError::CVTError(HRESULT hr, const wchar_t* szParameterName)
    : m_hr(hr), m_strParameterName(bounded(szParameterName, kMaxParameterName)),
      m_strWhat(describe(m_hr, m_strParameterName)) {}

// The message is stored but left out of the what() text.
CVTError::CVTError(const wchar_t* szParameterName, const wchar_t* szMessage)
    : m_hr(E_INVALIDARG), m_strParameterName(bounded(szParameterName, kMaxParameterName)),
      m_strMessage(bounded(szMessage, kMaxMessage)), m_strWhat(describe(m_hr, m_strParameterName)) {}

void RequirePositive(double dValue, const wchar_t* szName) {
  if (!(dValue > 0)) throw CVTError(VTSIG_PROPERTY_NOT_POSITIVE, szName);
}
