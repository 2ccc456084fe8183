// Self-registration: the application identifier, the two classes and the type library's
// entries under HKEY_CLASSES_ROOT, and their removal.
#ifndef VTPAD_SIGUTILS_COM_REGISTRATION_H
#define VTPAD_SIGUTILS_COM_REGISTRATION_H

#include <string>

#include "win_com.h"

std::wstring ModulePath();  // the library's own full path

HRESULT RegisterLibrary();
HRESULT UnregisterLibrary();

#endif
