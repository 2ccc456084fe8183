/* Message boxes: one line on standard error, recorded for tests; nobody has to click. */
#pragma once

#include <stdint.h>

#include "win_window.h"

#define MB_OK 0x00000000
#define MB_ICONERROR 0x00000010
#define MB_SYSTEMMODAL 0x00001000
#define IDOK 1

/* Writes "<caption>: <text>" with line breaks shown as " | ", and returns IDOK. */
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
