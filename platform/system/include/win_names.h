/* The computer's and the user's names (gethostname, getpwuid), with Windows' size rules. */
#pragma once

#include "win_types.h"

/* On success *size is the length without the zero; too small: FALSE, ERROR_BUFFER_OVERFLOW,
   *size the units needed with the zero. */
BOOL GetComputerNameW(wchar_t* buffer, DWORD* size);
/* On success *size is the length with the zero; too small: FALSE, ERROR_INSUFFICIENT_BUFFER,
   *size the units needed with the zero. */
BOOL GetUserNameW(wchar_t* buffer, DWORD* size);
