// The text properties are kept as Windows-1252 bytes, as the signature formats store them.
#ifndef VTPAD_SIGUTILS_COM_BSTR_TEXT_H
#define VTPAD_SIGUTILS_COM_BSTR_TEXT_H

#include <string>

#include "win_oleauto.h"

std::string BstrToNarrow(BSTR bstrText);
// A null text gives a null BSTR; throws E_OUTOFMEMORY when no BSTR can be made.
BSTR NarrowToBstr(const char* szText);

#endif
