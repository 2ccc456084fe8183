/* Thread timers without a window, as SetTimer(NULL, 0, ...) gives them: each belongs to the
   thread that set it, and its procedure runs only on that thread, from that thread's event loop.
   The loop of a page's thread calls DispatchThreadTimers where a Windows loop would dispatch
   WM_TIMER, and may sleep for GetThreadTimerWait milliseconds. A timer that falls behind does
   not catch up: it runs once and is due again one period later, as WM_TIMER is never queued
   twice. */
#pragma once

#include <stdint.h>

#include "win_com.h"

struct HWND__;
typedef struct HWND__* HWND;
typedef uintptr_t UINT_PTR;
typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

#define WM_TIMER 0x0113
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

/* Only window-less timers exist: `window` must be null and `id` is ignored. Returns a new
   identifier, never 0 on success; 0 (last error ERROR_INVALID_PARAMETER) for a window or a
   null procedure. */
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC procedure);
/* Removes the timer from any thread; a procedure already running finishes. FALSE (last error
   ERROR_INVALID_PARAMETER) for an identifier that is not a live timer. */
BOOL KillTimer(HWND window, UINT_PTR id);

/* Runs the procedure of each of the calling thread's timers that is due, oldest due first;
   returns how many ran. Procedures may set and kill timers and run the loop again. */
UINT DispatchThreadTimers(void);
/* Milliseconds until the calling thread's next timer is due (0: one is due), INFINITE when the
   thread has none. */
DWORD GetThreadTimerWait(void);
