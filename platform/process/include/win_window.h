/* Hidden windows and thread message queues. A window belongs to the thread that
   created it and gets its messages through that thread's GetMessageW loop. Another
   process reaches a window through a local socket named after its class, in
   $XDG_RUNTIME_DIR (or a folder of the user's own in /tmp): FindWindowW finds it and
   PostMessageW delivers to it. */
#pragma once

#include <stdint.h>

#include "win_module.h"
#include "win_types.h"

struct HWND__;
typedef struct HWND__* HWND;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

typedef uint32_t UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_USER 0x0400

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_OVERLAPPEDWINDOW 0x00CF0000
#define CW_USEDEFAULT ((int)0x80000000)
#define COLOR_WINDOW 5

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
} MSG;

/* Icons, cursor, brush and menu are kept but never drawn. */
typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  const wchar_t* lpszMenuName;
  const wchar_t* lpszClassName;
  void* hIconSm;
} WNDCLASSEXW;

ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
/* Null when the class is unknown or the class's socket cannot be made. */
HWND CreateWindowExW(DWORD ex_style, const wchar_t* class_name, const wchar_t* window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
/* Sends WM_DESTROY to the window procedure and closes the class's socket. */
BOOL DestroyWindow(HWND window);
/* WM_CLOSE destroys the window; everything else is answered with 0. */
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

/* Waits for the next message of the calling thread; FALSE for WM_QUIT. */
BOOL GetMessageW(MSG* message, HWND window, UINT filter_min, UINT filter_max);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
/* Queues the message for the window's thread, or sends it to the window of another process.
   FALSE for a window that no longer exists. */
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);

/* A window of this process with the class, else one of another process whose socket
   answers; null when there is none. The title is not compared. */
HWND FindWindowW(const wchar_t* class_name, const wchar_t* window_name);
