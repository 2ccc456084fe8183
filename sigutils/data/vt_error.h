// The error that all code of the signature utilities throws; the COM methods catch it and
// return its HRESULT. The texts help debugging and never leave the library.
#ifndef VTPAD_SIGUTILS_DATA_VT_ERROR_H
#define VTPAD_SIGUTILS_DATA_VT_ERROR_H

#include <exception>
#include <string>

#include "data/hresults.h"

class CVTError : public std::exception {
 public:
  static constexpr std::size_t kMaxParameterName = 31;
  static constexpr std::size_t kMaxMessage = 255;

  explicit CVTError(HRESULT hr);
  CVTError(HRESULT hr, const wchar_t* szParameterName);
  // An argument that is wrong in the way the message explains: always E_INVALIDARG.
  CVTError(const wchar_t* szParameterName, const wchar_t* szMessage);

  HRESULT GetHResult() const noexcept { return m_hr; }
  const std::wstring& GetParameterName() const noexcept { return m_strParameterName; }
  const std::wstring& GetMessageText() const noexcept { return m_strMessage; }
  const char* what() const noexcept override { return m_strWhat.c_str(); }

 private:
  HRESULT m_hr;
  std::wstring m_strParameterName;
  std::wstring m_strMessage;
  std::string m_strWhat;
};

// Throws VTSIG_PROPERTY_NOT_POSITIVE naming the property unless its value is greater than 0
// (which no NaN is).
void RequirePositive(double dValue, const wchar_t* szName);

#endif
