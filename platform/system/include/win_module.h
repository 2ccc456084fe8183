/* Module handles and file names. A module handle is an address inside the
   module (its base, as dladdr reports it); a null handle names the program. */
#pragma once

#include "win_types.h"

typedef void* HMODULE;
typedef void* HINSTANCE;

/* Full path of the module into `filename` (size in units, zero included). A longer
   name is cut and ERROR_INSUFFICIENT_BUFFER set; returns the units written, 0 on failure. */
DWORD GetModuleFileNameW(HMODULE module, wchar_t* filename, DWORD size);
