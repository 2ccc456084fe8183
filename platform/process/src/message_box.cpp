/*
 * Shows message boxes as one line on standard error and keeps a record of each one for tests.
 * MessageBoxW, message_boxes and clear_message_boxes share one function-local vector, guarded by
 * one function-local mutex.
 */
#include <cstdio>
#include <mutex>
#include <string>

#include "process_control.h"
#include "runtime_paths.hpp"
#include "win_message_box.h"

namespace {

std::mutex& boxes_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<vtpad_process_control::message_box_record>& boxes() {
  static std::vector<vtpad_process_control::message_box_record> records;
  return records;
}

}  // namespace

int MessageBoxW(HWND /*owner*/, const wchar_t* text, const wchar_t* caption, UINT type) {
  const std::wstring body = text != nullptr ? text : L"";
  // A null caption is shown and recorded as "Error", and null text as empty.
  const std::wstring title = caption != nullptr ? caption : L"Error";
  std::string line = vtpad_process::to_utf8(title) + ": ";
  // Only '\n' is replaced, after conversion; caption "Save" with text "Disk full\nRetry" prints
  // "Save: Disk full | Retry".
  for (const char c : vtpad_process::to_utf8(body)) {
    if (c == '\n')
      line += " | ";
    else
      line.push_back(c);
  }
  line.push_back('\n');
  // The lock covers both the write and the record, so the order on stderr matches the order of the
  // records.
  std::lock_guard lock(boxes_mutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  boxes().push_back({body, title, type});
  return IDOK;
}

namespace vtpad_process_control {

std::vector<message_box_record> message_boxes() {
  std::lock_guard lock(boxes_mutex());
  // A copy is returned, so callers can read it without holding the lock.
  return boxes();
}

void clear_message_boxes() {
  std::lock_guard lock(boxes_mutex());
  boxes().clear();
}

}  // namespace vtpad_process_control
