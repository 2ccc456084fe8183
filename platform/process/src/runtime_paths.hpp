// Where lock files and window sockets live, and their names.
#pragma once

#include <string>

namespace vtpad_process {

// $XDG_RUNTIME_DIR, or else `vtpad-<uid>` in $TMPDIR (or /tmp), made 0700 when missing.
// Throws std::system_error when that folder cannot be made, or is not a folder of the user's own.
std::string runtime_directory();
// A file name in the runtime folder made from a Windows object name. Throws as
// runtime_directory does.
std::string runtime_path(const wchar_t* object_name, const char* suffix);
// The same for a local socket, whose path is limited: a name that makes the path too long is
// replaced by a hash of it, the same in every process.
std::string runtime_socket_path(const wchar_t* object_name, const char* suffix);
std::string to_utf8(const std::wstring& text);

}  // namespace vtpad_process
