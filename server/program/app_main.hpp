// The main thread of VTPadServer: single instance, hidden window, the worker thread and
// the message loop that lasts until the window is closed.
#pragma once

#include "program/pc_preparation.hpp"
#include "protocol/tstring.hpp"
#include "win_window.h"

namespace websocket::applications::vtpadserver {

inline constexpr const wchar_t* single_instance_mutex_name = L"Vantorel WebSocket Pad Server - SSL Connection";
inline constexpr const wchar_t* main_window_class_name = L"Vantorel WebSocket Pad Server - WindowClassName";
inline constexpr const wchar_t* main_window_title = L"Vantorel WebSocket Pad Server";

// The exit code: the quit message's parameter, or 0 on an early exit.
int app_main(const tstring& command_line, HINSTANCE instance, pc_preparation& preparation);

void register_main_window_class(HINSTANCE instance);
LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace websocket::applications::vtpadserver
