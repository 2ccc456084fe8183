/* Test side of the process stand-ins. */
#pragma once

#include <string>
#include <vector>

#include "win_window.h"

namespace vtpad_process_control {

struct message_box_record {
  std::wstring text;
  std::wstring caption;
  UINT type;
};

// Every message box shown by this process so far, oldest first.
std::vector<message_box_record> message_boxes();
void clear_message_boxes();

// The folder that holds lock files and window sockets.
std::string runtime_directory();

}  // namespace vtpad_process_control
