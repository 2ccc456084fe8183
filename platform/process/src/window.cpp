/*
 * Imitates Win32 windows with one process-wide registry. RegisterClassExW stores classes by name.
 * CreateWindowExW gives each window a numeric handle, its creating thread's queue, and a
 * window_socket at a path made from the class name; whatever arrives on that socket is posted to
 * the queue. GetMessageW waits on the calling thread's queue, and DispatchMessageW looks up the
 * handle and calls the class procedure. PostMessageW queues locally or, for a handle FindWindowW
 * got from another process's socket, sends a line over that socket.
 */
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "window_socket.hpp"
#include "message_queue.hpp"
#include "runtime_paths.hpp"
#include "win_window.h"

namespace {

using vtpad_process::message_queue;
using vtpad_process::window_socket;

struct window_record {
  // Copied from the class at creation, so registering the class again does not change windows that
  // already exist.
  WNDPROC procedure;
  std::shared_ptr<message_queue> queue;
  // Owned by the record; destroying it stops the listener thread and removes the socket file.
  std::unique_ptr<window_socket> socket;
};

// Handles are numbers, so a stale one finds nothing instead of freed memory.
struct registry {
  std::mutex mutex;
  std::map<std::wstring, WNDCLASSEXW> classes;
  std::map<uintptr_t, std::shared_ptr<window_record>> windows;
  // Kept beside windows so FindWindowW can search by class name.
  std::map<uintptr_t, std::wstring> window_classes;
  std::map<uintptr_t, std::string> remote_windows;  // socket paths of other processes' windows
  // Local and remote handles share this counter, which starts at 1, so no handle is null and none
  // is handed out twice.
  uintptr_t next_handle = 1;

  static registry& get() {
    static registry instance;
    return instance;
  }
};

uintptr_t id_of(HWND window) { return reinterpret_cast<uintptr_t>(window); }
HWND handle_of(uintptr_t id) { return reinterpret_cast<HWND>(id); }

std::string socket_path(const std::wstring& class_name) {
  return vtpad_process::runtime_socket_path(class_name.c_str(), ".window");
}

std::shared_ptr<window_record> find_local(HWND window) {
  registry& r = registry::get();
  std::lock_guard lock(r.mutex);
  const auto found = r.windows.find(id_of(window));
  return found == r.windows.end() ? nullptr : found->second;
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* window_class) {
  if (window_class == nullptr || window_class->lpszClassName == nullptr) return 0;
  registry& r = registry::get();
  std::lock_guard lock(r.mutex);
  r.classes[window_class->lpszClassName] = *window_class;
  // The result is the number of classes, so registering an existing name again returns the current
  // count, not a new value.
  return static_cast<ATOM>(r.classes.size());
}

HWND CreateWindowExW(DWORD, const wchar_t* class_name, const wchar_t*, DWORD, int, int, int, int, HWND, void*,
                     HINSTANCE, void*) {
  if (class_name == nullptr) return nullptr;
  registry& r = registry::get();
  auto record = std::make_shared<window_record>();
  uintptr_t id = 0;
  {
    std::lock_guard lock(r.mutex);
    const auto found = r.classes.find(class_name);
    if (found == r.classes.end()) return nullptr;
    record->procedure = found->second.lpfnWndProc;
    // The window belongs to the creating thread, because its queue is taken here.
    record->queue = message_queue::of_this_thread();
    // The id is taken before the socket is made; if the socket fails, that id is not used again.
    id = r.next_handle++;
  }
  try {
    std::weak_ptr<message_queue> queue = record->queue;
    record->socket = std::make_unique<window_socket>(
        socket_path(class_name), [queue, id](UINT message, WPARAM wparam, LPARAM lparam) {
          if (auto q = queue.lock()) q->post(MSG{handle_of(id), message, wparam, lparam});
        });
  } catch (const std::exception&) {
    // An unusable runtime folder, or a socket that cannot be bound, means no window.
    return nullptr;
  }
  // The window enters the registry only once its socket is listening, so lookups never see a
  // half-made window.
  std::lock_guard lock(r.mutex);
  r.windows[id] = record;
  r.window_classes[id] = class_name;
  return handle_of(id);
}

BOOL DestroyWindow(HWND window) {
  const auto record = find_local(window);
  if (record == nullptr) return FALSE;
  // WM_DESTROY reaches the procedure while the window is still registered and still has its
  // socket.
  if (record->procedure != nullptr) record->procedure(window, WM_DESTROY, 0, 0);
  registry& r = registry::get();
  {
    std::lock_guard lock(r.mutex);
    r.windows.erase(id_of(window));
    r.window_classes.erase(id_of(window));
  }
  record->socket.reset();  // joins its thread outside the registry's lock
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  // The window and filter arguments of GetMessageW are ignored as well; every thread reads only
  // its own queue.
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

BOOL GetMessageW(MSG* message, HWND, UINT, UINT) {
  *message = message_queue::of_this_thread()->wait();
  // WM_QUIT is still copied into the message, but FALSE ends the caller's loop.
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
  const auto record = find_local(message->hwnd);
  // A stale handle, or the null window of WM_QUIT, returns 0 without calling any procedure.
  if (record == nullptr || record->procedure == nullptr) return 0;
  return record->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (const auto record = find_local(window)) {
    // The message goes to the window's own thread, whichever thread posts it.
    record->queue->post(MSG{window, message, wparam, lparam});
    return TRUE;
  }
  std::string remote;
  {
    registry& r = registry::get();
    std::lock_guard lock(r.mutex);
    const auto found = r.remote_windows.find(id_of(window));
    if (found == r.remote_windows.end()) return FALSE;
    remote = found->second;
  }
  // Each message opens a new connection; FALSE when the other process's socket no longer accepts
  // or the send falls short.
  return vtpad_process::send_to_window_socket(remote, message, wparam, lparam) ? TRUE : FALSE;
}

void PostQuitMessage(int exit_code) {
  // The exit code travels in wParam with no window attached.
  message_queue::of_this_thread()->post(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0});
}

HWND FindWindowW(const wchar_t* class_name, const wchar_t*) {
  if (class_name == nullptr) return nullptr;
  registry& r = registry::get();
  {
    std::lock_guard lock(r.mutex);
    // Local windows are searched first, lowest handle first.
    for (const auto& [id, name] : r.window_classes)
      if (name == class_name) return handle_of(id);
  }
  std::string path;
  try {
    path = socket_path(class_name);
  } catch (const std::system_error&) {
    return nullptr;  // no runtime folder of this user: no window of theirs either
  }
  // The probe connects and closes at once; the listener reads an empty line and posts nothing.
  if (!vtpad_process::window_socket_answers(path)) return nullptr;
  std::lock_guard lock(r.mutex);
  // Each successful remote lookup makes a new handle, even for a path already known.
  const uintptr_t id = r.next_handle++;
  r.remote_windows[id] = path;
  return handle_of(id);
}
