/* The process environment as the C runtime holds it (names and values in UTF-8). */
#pragma once

#include "win_types.h"

/* Returns the length without the zero; when the buffer is too small, the units needed with
   the zero; 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set. */
DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size);
