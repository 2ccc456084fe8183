// Self-registration of the control: its class and ProgID, its implemented categories and the
// type library's entries, under HKEY_CLASSES_ROOT or, once DllInstall asked for it, under the
// user's HKEY_CURRENT_USER\Software\Classes.
#pragma once

#include "win_com.h"

HRESULT RegisterControlLibrary();
HRESULT UnregisterControlLibrary();
// For the rest of the process.
void SetPerUserRegistration();
