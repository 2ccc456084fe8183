/* Named mutexes across processes: an exclusive flock on a lock file named after the
   mutex, in $XDG_RUNTIME_DIR (or else a folder of the user's own in /tmp). Only what a
   single-instance check needs. */
#pragma once

#include "win_types.h"

typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#ifndef MUTEX_ALL_ACCESS
#define MUTEX_ALL_ACCESS 0x001F0001
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183L
#endif

/* A handle when some handle (of any process) owns the mutex, else null with
   ERROR_FILE_NOT_FOUND. The handle does not own the mutex. */
HANDLE OpenMutexW(DWORD desired_access, BOOL inherit_handle, const wchar_t* name);
/* Creates and, with `initial_owner`, takes the mutex; null (ERROR_ALREADY_EXISTS) when another
   handle owns it, or with the system's error when the lock file cannot be made. */
HANDLE CreateMutexW(void* security_attributes, BOOL initial_owner, const wchar_t* name);
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE handle);
