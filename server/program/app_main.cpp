/*
 * Runs the main thread: it watches SIGINT and SIGTERM, enforces one running instance through a
 * named mutex, creates the hidden window, starts the worker thread and pumps messages until the
 * window is destroyed. Closing the window posts WM_QUIT; the loop then ends, request_close stops
 * the worker's listener and restart loop, and the thread is joined before the mutex is let go.
 */
#include "program/app_main.hpp"

#include <exception>
#include <thread>
#include <vector>

#include "program/command_line.hpp"
#include "program/console.hpp"
#include "program/independent_main.hpp"
#include "program/program_state.hpp"
#include "program/termination_signals.hpp"
#include "utilities/utf.hpp"
#include "win_mutex.h"

namespace websocket::applications::vtpadserver {

namespace {

// Takes the place of the program name in the worker's arguments.
constexpr const wchar_t* program_name_stand_in = L"dummy argumen";

// An exception must not leave the thread, or std::terminate would end the process; closing the
// window instead ends the message loop and so the orderly path.
void run_worker(const std::vector<tstring>& arguments, pc_preparation& preparation) {
  try {
    independent_main(arguments, preparation);
  } catch (const std::exception& e) {
    console_write(console_stream::error, L"EXCEPTION: in independent_main(),  what: " + utilities::from_utf8(e.what()), 2);
    program_state::process().close_window();
  } catch (...) {
    console_write(console_stream::error, L"EXCEPTION: in independent_main(), unknown exception", 2);
    program_state::process().close_window();
  }
}

}  // namespace

// WM_CLOSE destroys the window, WM_DESTROY posts the quit message and every other message goes to
// the default procedure.
void register_main_window_class(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = main_window_proc;
  window_class.hInstance = instance;
  window_class.hbrBackground = reinterpret_cast<void*>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  window_class.lpszClassName = main_window_class_name;
  RegisterClassExW(&window_class);
}

LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT:  // never shown, nothing to draw
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

int app_main(const tstring& command_line, HINSTANCE instance, pc_preparation& preparation) {
  program_state& state = program_state::process();
  // Set up first, so a signal at any later point still closes the window through program_state.
  watch_termination_signals([&state] { state.request_end(); });
  // An existing mutex of that name means another instance runs; this one exits with code 0.
  if (HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, TRUE, single_instance_mutex_name)) {
    CloseHandle(existing);
    console_write(console_stream::error, L"Server: Only One Running Instance is allowed");
    return 0;
  }
  // The mutex is created owned and held until the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, single_instance_mutex_name);
  if (mutex == nullptr) {
    console_write(console_stream::error, L"Server: Mutex could not be created");
    return 0;
  }

  // The split parts follow the first element, so one part on the command line gives read_arguments
  // two elements.
  std::vector<tstring> arguments{program_name_stand_in};
  for (auto& part : split_command_line(command_line)) arguments.push_back(std::move(part));

  register_main_window_class(instance);
  HWND window = CreateWindowExW(0, main_window_class_name, main_window_title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }
  // Posts WM_CLOSE at once if a signal came before the window existed.
  state.set_window(window);

  // The worker holds references to arguments and preparation; both outlive it because it is joined
  // before return.
  std::thread worker([&arguments, &preparation] { run_worker(arguments, preparation); });

  MSG message{};
  // GetMessageW returns 0 on WM_QUIT, which ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Stops the worker's I/O service and restart loop, so the join below can return.
  state.request_close();
  worker.join();
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  // The WM_QUIT parameter, 0 from PostQuitMessage(0).
  return static_cast<int>(message.wParam);
}

}  // namespace websocket::applications::vtpadserver
