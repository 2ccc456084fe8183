/*
 * Tests the process layer: named mutexes, windows whose class gets a socket through which another
 * process posts messages, the naming of those sockets, and message boxes that are recorded and
 * echoed on stderr. Each ProcessStandIn test first points XDG_RUNTIME_DIR at a new temporary
 * folder, so the lock files and sockets of one test never meet those of another, and removes that
 * folder at the end.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "window_socket.hpp"
#include "process_control.h"
#include "runtime_paths.hpp"
#include "win_last_error.h"
#include "win_message_box.h"
#include "win_mutex.h"
#include "win_window.h"

namespace {

// Lock files and sockets of these tests live in a folder of their own.
class ProcessStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the name of the folder it
    // made; the assertion ends the test when no folder could be made.
    char pattern[] = "/tmp/vtpad-process-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  // remove_all also takes any socket or lock file that a test left behind.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

// Messages the test window procedure received, in order; it is shared by every test, so a test
// clears it before creating a window.
std::vector<UINT> seen;

// Records each message; on WM_DESTROY it posts quit code 7, which the close test reads back from
// the ended message loop.
LRESULT CALLBACK_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  seen.push_back(message);
  if (message == WM_DESTROY) PostQuitMessage(7);
  return DefWindowProcW(window, message, wparam, lparam);
}

// Only size, procedure and name are set; the assertion returns from this helper on failure, and
// the calling test goes on.
void register_test_class(const wchar_t* name) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = CALLBACK_procedure;
  window_class.lpszClassName = name;
  ASSERT_NE(RegisterClassExW(&window_class), 0);
}

}  // namespace

// A name not yet created fails to open with ERROR_FILE_NOT_FOUND. While it is owned, it opens from
// outside, and a second create answers null with ERROR_ALREADY_EXISTS.
TEST_F(ProcessStandIn, NamedMutexAllowsOneOwner) {
  const wchar_t* name = L"Test Mutex - one/owner";
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE owner = CreateMutexW(nullptr, TRUE, name);
  ASSERT_NE(owner, nullptr);
  HANDLE seen_from_outside = OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name);
  EXPECT_NE(seen_from_outside, nullptr);
  EXPECT_EQ(CreateMutexW(nullptr, TRUE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CloseHandle(seen_from_outside));

  EXPECT_TRUE(ReleaseMutex(owner));
  // The first release gave up ownership, so a second release has nothing left to give up and
  // fails.
  EXPECT_FALSE(ReleaseMutex(owner));
  EXPECT_TRUE(CloseHandle(owner));
  // Once its last handle is closed the name opens no more, and it can be created again.
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name), nullptr);
  HANDLE again = CreateMutexW(nullptr, TRUE, name);
  EXPECT_NE(again, nullptr);
  CloseHandle(again);
}

// With XDG_RUNTIME_DIR naming a folder that does not exist, no mutex can be created.
TEST_F(ProcessStandIn, MutexCannotBeCreatedWithoutItsFolder) {
  ::setenv("XDG_RUNTIME_DIR", (dir_ + "/missing").c_str(), 1);
  EXPECT_EQ(CreateMutexW(nullptr, TRUE, L"Test Mutex"), nullptr);
}

TEST_F(ProcessStandIn, CloseRequestFromOutsideEndsTheMessageLoop) {
  const wchar_t* class_name = L"Test Window Class";
  register_test_class(class_name);
  seen.clear();
  std::promise<HWND> created;
  int exit_code = -1;
  // The window and its message loop live on their own thread; the promise makes the test wait
  // until the window exists before looking it up.
  std::thread owner([&] {
    HWND window = CreateWindowExW(0, class_name, L"Title", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    created.set_value(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // After GetMessageW answers zero, wParam holds the code given to PostQuitMessage.
    exit_code = static_cast<int>(message.wParam);
  });
  HWND window = created.get_future().get();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowW(class_name, nullptr), window);
  EXPECT_EQ(FindWindowW(L"No Such Class", nullptr), nullptr);

  const std::string socket = vtpad_process::runtime_socket_path(class_name, ".window");
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  // No permission bits may be set for group or others.
  EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may post to the window";

  // What another process does: a message line on the class's socket.
  ASSERT_TRUE(vtpad_process::send_to_window_socket(socket, WM_USER, 1, 2));
  ASSERT_TRUE(vtpad_process::send_to_window_socket(socket, WM_CLOSE, 0, 0));
  // WM_CLOSE reaches DefWindowProcW, which destroys the window; WM_DESTROY posts quit 7 and the
  // loop ends, so the join returns.
  owner.join();
  EXPECT_EQ(exit_code, 7);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER, WM_CLOSE, WM_DESTROY}));
  // Destroying the window also removes its socket, so a later send finds nobody listening.
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_FALSE(PostMessageW(window, WM_CLOSE, 0, 0)) << "the window is gone";
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(vtpad_process::send_to_window_socket(socket, WM_CLOSE, 0, 0));
}

// 150 characters would not fit a Unix socket path, which is limited to 108 bytes; the shortened
// path must stay the same for the same name and differ when one character is added, while a short
// name stays readable.
TEST_F(ProcessStandIn, LongSocketPathsAreShortenedAlike) {
  const std::wstring long_name(150, L'w');
  const std::string path = vtpad_process::runtime_socket_path(long_name.c_str(), ".window");
  EXPECT_LT(path.size(), 108u);
  EXPECT_EQ(path, vtpad_process::runtime_socket_path(long_name.c_str(), ".window"));
  EXPECT_NE(path, vtpad_process::runtime_socket_path((long_name + L"x").c_str(), ".window"));
  EXPECT_EQ(vtpad_process::runtime_socket_path(L"short", ".window"), dir_ + "/short.window");
}

TEST_F(ProcessStandIn, UnknownClassMakesNoWindow) {
  EXPECT_EQ(CreateWindowExW(0, L"Unregistered", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Not a fixture test: no runtime folder is needed. The box answers IDOK at once, prints the
// caption and the text with its newlines shown as " | ", and keeps the text and type it was given.
TEST(ProcessMessageBox, IsRecordedAndReturnsOk) {
  vtpad_process_control::clear_message_boxes();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, L"first line\nsecond", L"Caption", MB_ICONERROR | MB_SYSTEMMODAL), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: first line | second\n");
  const auto boxes = vtpad_process_control::message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"first line\nsecond");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(0x1010));
}
